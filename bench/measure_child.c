/* Runs a program with its standard streams on /dev/null and prints, on its own standard output,
 * how the program ended and what it used: "STATUS PEAK_KB USER_US SYSTEM_US", STATUS being the
 * exit status, or 128 plus the signal that ended it.
 *
 * The benchmark runs the tool through this small program rather than starting it itself: the
 * kernel counts the peak memory of the process that forked or spawned a child into the child's
 * own (a forked copy maps the parent's pages; a spawned one shares them until it runs the
 * program), so the tool started by the benchmark would report the benchmark's peak wherever
 * that is the larger. Forked from this program, which holds next to nothing, it reports its own.
 *
 *   vekdb_bench_measure PROGRAM [ARGUMENT...]
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static long long microseconds(struct timeval time) {
  return (long long)time.tv_sec * 1000000 + (long long)time.tv_usec;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  fflush(stdout);
  const pid_t child = fork();
  if (child < 0) {
    fprintf(stderr, "%s: cannot fork: %s\n", argv[0], strerror(errno));
    return 1;
  }
  if (child == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0 || dup2(devNull, STDOUT_FILENO) < 0)
      _exit(127);
    const int savedError = dup(STDERR_FILENO);
    if (savedError >= 0) (void)fcntl(savedError, F_SETFD, FD_CLOEXEC);
    if (dup2(devNull, STDERR_FILENO) < 0) _exit(127);
    execv(argv[1], argv + 1);
    if (savedError >= 0) dprintf(savedError, "cannot run %s: %s\n", argv[1], strerror(errno));
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  memset(&usage, 0, sizeof usage);
  pid_t waited;
  do {
    waited = wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited != child) {
    fprintf(stderr, "%s: cannot wait for %s: %s\n", argv[0], argv[1], strerror(errno));
    return 1;
  }
  const int ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%d %ld %lld %lld\n", ended, usage.ru_maxrss, microseconds(usage.ru_utime),
         microseconds(usage.ru_stime));
  return fflush(stdout) == 0 ? 0 : 1;
}
