#pragma once
// Tests that need an X server get a private Xvfb (its own display number, local socket
// only), announced in $DISPLAY for the code under test and for xdotool. They are skipped
// when Xvfb, or for input tests xdotool, is not installed.

#include "hosting/xvfb_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Vexa::test {

class XServerTest : public ::testing::Test
{
protected:
  /// WIDTHxHEIGHTxDEPTH of the server's screen.
  virtual std::string Screen() const { return "1280x400x24"; }

  void SetUp() override
  {
    if (!hosting::XvfbServer::available()) {
      GTEST_SKIP() << "Xvfb is not installed";
    }
    server = std::make_unique<hosting::XvfbServer>(Screen());
    ::setenv("DISPLAY", server->display().c_str(), 1);
  }

  /// Skips the test when xdotool is missing.
  static bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

  /// Runs xdotool with `args` on the test's display; true when it succeeded.
  static bool Xdotool(const std::string& args)
  {
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::unique_ptr<hosting::XvfbServer> server;
};

#define REQUIRE_XDOTOOL()                         \
  do {                                            \
    if (!HaveXdotool())                           \
      GTEST_SKIP() << "xdotool is not installed"; \
  } while (0)

/// Pixels of an opaque 0xAARRGGBB buffer with rows `stridePixels` apart, as one vector.
inline std::vector<std::uint32_t> Copy(const std::uint32_t* pixels, int width, int height, int stridePixels)
{
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    out.insert(out.end(), pixels + static_cast<std::ptrdiff_t>(y) * stridePixels,
               pixels + static_cast<std::ptrdiff_t>(y) * stridePixels + width);
  }
  return out;
}

/// How many pixels differ, for a readable failure message.
inline std::size_t CountDifferent(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
  if (a.size() != b.size()) {
    return std::max(a.size(), b.size());
  }
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    n += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu);
  }
  return n;
}

}  // namespace Vexa::test
