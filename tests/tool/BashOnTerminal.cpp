/*
 * Plays a list of keystrokes into an interactive bash, one prompt at a time, and returns what the
 * terminal showed. The first step that fails stops the typing, but the screen is still collected
 * for describe().
 */
#include "BashOnTerminal.h"

#include "TerminalSession.h"

namespace vekdb_test {

std::string BashSession::describe() const {
  return std::string(finished ? "" : "bash did not finish in time\n") + "terminal:\n" + screen;
}

BashSession typeIntoBash(const std::string& rcFile, const std::string& folder,
                         const std::string& prompt, const std::vector<std::string>& keystrokes) {
  TerminalOptions options;
  options.folder = folder;
  options.columns = 1000;
  options.rows = 50;
  // The system's readline settings are left out, so that every machine types alike.
  options.environment = {{"INPUTRC", "/dev/null"}, {"TERM", "xterm"}};
  TerminalSession terminal({"bash", "--noprofile", "--rcfile", rcFile, "-i"}, options);
  BashSession session;
  bool typed = terminal.started() && terminal.waitFor(prompt, 1);
  for (std::size_t i = 0; typed && i < keystrokes.size(); ++i) {
    // One prompt shows before anything is typed, so keystroke 0 waits for the second prompt and
    // keystroke 1 for the third.
    typed = terminal.type(keystrokes[i]) && terminal.waitFor(prompt, i + 2);
  }
  session.finished =
      typed && terminal.type("exit\r") && terminal.readUntil([&] { return terminal.ended(); });
  session.screen = terminal.finish().terminal;
  return session;
}

}  // namespace vekdb_test
