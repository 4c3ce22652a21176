// Runs one command and reports its wall time and peak memory, so the
// benchmark needs no GNU time, whose clock counts hundredths of a second
// where a small help file takes about one thousandth: "SECONDS MAX_RSS_KIB"
// on standard output, the seconds to the microsecond.
// The command's standard output goes to OUT (its console output would
// otherwise mix with the report); its exit status must be 0.
//
// Usage: measure OUT COMMAND [ARGUMENT...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: measure OUT COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) {
      std::perror(argv[1]);
      _exit(127);
    }
    close(out);
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return 1;
  }
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - started;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "measure: %s did not exit with status 0\n", argv[2]);
    return 1;
  }
  // On Linux ru_maxrss is in KiB.
  std::printf("%.6f %ld\n", elapsed.count(), usage.ru_maxrss);
  return 0;
}
