#pragma once

// A private virtual X server (Xvfb) for tools and tests that need a display: started on a
// display number the server picks itself (-displayfd), reachable only through its local
// socket (-nolisten tcp), kept as it is when its last client leaves (-noreset: a server
// reset would refuse the next connection for a moment), stopped with the object.

#include <sys/types.h>
#include <string>

namespace Vexa::hosting {

class XvfbServer
{
public:
  /// Whether an Xvfb binary is on $PATH.
  static bool available();

  /// Starts `Xvfb -displayfd FD -screen 0 SCREEN -nolisten tcp -noreset` and waits until
  /// it accepts connections. `screen` is WIDTHxHEIGHTxDEPTH. Throws std::runtime_error (one
  /// line) when the binary is missing, the server exits or it does not come up within 15 s.
  explicit XvfbServer(const std::string& screen = "1280x400x24");
  /// Stops the server (SIGTERM, then SIGKILL after 5 s) and waits for it.
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  /// The display name, e.g. ":93".
  const std::string& display() const noexcept { return name; }

private:
  pid_t pid = -1;
  std::string name;
};

}  // namespace Vexa::hosting
