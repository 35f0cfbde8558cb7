// A StagedOutput whose construction fails for want of memory leaves no temporary file:
// every allocation the constructor makes is failed in turn, and after each failure the
// target's directory is as empty as before. Its own executable, since it replaces the
// global allocation functions.

#include "cli/render/staged_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include <unistd.h>

namespace {

// The allocation that fails: the countdown-th one from when it is set; -1 for none.
thread_local long countdown = -1;

void* Allocate(std::size_t size)
{
  if (countdown >= 0 && countdown-- == 0) {
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace Vexa::render {
namespace {

std::size_t EntriesIn(const std::filesystem::path& dir)
{
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) {
    ++n;
  }
  return n;
}

TEST(StagedOutputAllocation, AFailedAllocationLeavesNoTemporaryFile)
{
  std::string pattern = (std::filesystem::temp_directory_path() / "vexa-staged-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  // A name long enough that no path made from it fits a string's inline buffer.
  const std::filesystem::path target = dir / "a-target-whose-name-is-long.wav";

  bool constructed = false;
  for (long fail_at = 0; !constructed && fail_at < 1000; ++fail_at) {
    countdown = fail_at;
    try {
      const StagedOutput staged(target);
      countdown = -1;
      constructed = true;
      EXPECT_EQ(EntriesIn(dir), 1u) << "the temporary file";
    } catch (const std::bad_alloc&) {
      countdown = -1;
      EXPECT_EQ(EntriesIn(dir), 0u) << "allocation " << fail_at << " failed and left a file behind";
    }
    countdown = -1;
  }
  EXPECT_TRUE(constructed);
  EXPECT_EQ(EntriesIn(dir), 0u) << "an uncommitted StagedOutput removes its file";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Vexa::render
