/*
 * Starts an Xvfb process, learns from a pipe which display number it chose, and stops the process
 * again on destruction. The constructor finds the binary, spawns it with the pipe's write end as
 * descriptor kDisplayFd and reads until a newline, end of file or the deadline. Every failure
 * after a successful spawn ends the child before throwing, so a constructed object always holds a
 * running child's pid and a display name.
 */
#include "hosting/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace Vexa::hosting {

namespace {

constexpr int kDisplayFd = 9;  // the descriptor number the server writes its display to

// Without PATH it falls back to /usr/bin:/bin. Empty entries are skipped instead of meaning the
// current directory: "/a::/b" tries /a, then /b.
std::string find_on_path(std::string_view program)
{
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (dir.empty()) {
      continue;
    }
    const std::filesystem::path candidate = std::filesystem::path(dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
  }
  return {};
}

void stop(pid_t pid)
{
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // An error other than EINTR, such as ECHILD, means there is no child left to wait for, so the
    // loop must not go on until the kill.
    if (r == pid || (r < 0 && errno != EINTR)) {
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

bool XvfbServer::available() { return !find_on_path("Xvfb").empty(); }

XvfbServer::XvfbServer(const std::string& screen)
{
  const std::string binary = find_on_path("Xvfb");
  if (binary.empty()) {
    throw std::runtime_error("Xvfb is not installed (no Xvfb on PATH)");
  }

  int fds[2];
  // Close-on-exec keeps both original pipe ends out of the server; it inherits only the copy made
  // by dup2 below.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot start Xvfb: pipe: ") + std::strerror(errno));
  }
  const std::string fd_text = std::to_string(kDisplayFd);
  std::vector<std::string> args = {binary, "-displayfd", fd_text, "-screen", "0",
                                   screen, "-nolisten",  "tcp",   "-noreset"};
  std::vector<char*> argv;
  for (std::string& a : args) {
    // argv points into the strings of `args`, which must stay unchanged until the spawn is done.
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Goes before the three opens: if the write end happened to be descriptor 0, 1 or 2, they would
  // overwrite it before it was copied.
  posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);  // dup2 clears close-on-exec
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // posix_spawn returns its error code instead of setting errno, and leaves pid unspecified, hence
  // the reset to -1.
  if (spawned != 0) {
    ::close(fds[0]);
    pid = -1;
    throw std::runtime_error("cannot start " + binary + ": " + std::strerror(spawned));
  }

  // The server writes "N\n" once it accepts connections; end of file means it gave up.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  bool done = false;
  while (!done) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      break;
    }
    char c = 0;
    // End of file can arrive here only because the parent closed its own write end after the
    // spawn; otherwise a dead server would look like a slow one until the deadline.
    const ssize_t n = ::read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0 || c == '\n') {
      done = true;
    } else {
      number.push_back(c);
    }
  }
  ::close(fds[0]);
  // `done` is false after a timeout, and the number is empty when the server quit without writing.
  // "93" and a newline pass and become ":93".
  if (!done || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    // The destructor does not run when a constructor throws, so the child has to be stopped here.
    stop(pid);
    pid = -1;
    throw std::runtime_error("Xvfb did not start (screen " + screen + ")");
  }
  name = ":" + number;
}

XvfbServer::~XvfbServer()
{
  // The guard matters: kill() with pid -1 would signal every process the user may reach.
  if (pid > 0) {
    stop(pid);
  }
}

}  // namespace Vexa::hosting
