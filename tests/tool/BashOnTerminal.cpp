#include "BashOnTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vekdb_test {

std::string BashSession::describe() const {
  return std::string(finished ? "" : "bash did not finish in time\n") + "terminal:\n" + screen;
}

namespace {

class Terminal {
 public:
  explicit Terminal(int master) : master_(master) {}

  // Reads what bash shows into `screen` until `done` holds; false when the time is up first.
  template <typename Done>
  bool readUntil(std::string& screen, Done done) {
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline_) return false;
      if (closed_) {
        usleep(10000);
        continue;
      }
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) screen.append(buffer, static_cast<std::size_t>(n));
      // Once bash has let go of the terminal, reading fails with EIO.
      if (n <= 0 && errno != EINTR && errno != EAGAIN) closed_ = true;
    }
    return true;
  }

  // Until `text` has appeared `count` times on the screen; false when bash left first.
  bool waitFor(const std::string& text, std::size_t count, std::string& screen) {
    auto seen = [&] { return occurrences(screen, text) >= count; };
    return readUntil(screen, [&] { return closed_ || seen(); }) && seen();
  }

  bool type(const std::string& keys) const {
    return write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

 private:
  static std::size_t occurrences(const std::string& screen, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = screen.find(text); at != std::string::npos;
         at = screen.find(text, at + text.size())) {
      ++count;
    }
    return count;
  }

  int master_;
  bool closed_ = false;
  std::chrono::steady_clock::time_point deadline_ =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
};

}  // namespace

BashSession typeIntoBash(const std::string& rcFile, const std::string& folder,
                         const std::string& prompt, const std::vector<std::string>& keystrokes) {
  BashSession session;
  winsize size{};
  size.ws_row = 50;
  size.ws_col = 1000;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return session;
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    // The system's readline settings are left out, so that every machine types alike.
    setenv("INPUTRC", "/dev/null", 1);
    setenv("TERM", "xterm", 1);
    execlp("bash", "bash", "--noprofile", "--rcfile", rcFile.c_str(), "-i",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  Terminal terminal(master);
  bool typed = terminal.waitFor(prompt, 1, session.screen);
  for (std::size_t i = 0; typed && i < keystrokes.size(); ++i) {
    typed = terminal.type(keystrokes[i]) && terminal.waitFor(prompt, i + 2, session.screen);
  }
  int status = 0;
  bool exited = false;
  if (typed && terminal.type("exit\r")) {
    exited = terminal.readUntil(session.screen,
                                [&] { return waitpid(child, &status, WNOHANG) == child; });
  }
  if (!exited) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  session.finished = exited;
  close(master);
  return session;
}

}  // namespace vekdb_test
