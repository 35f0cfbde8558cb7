#pragma once
// Reading a fuzzer's input as a sequence of choices. Every read succeeds: past the end of
// the input it answers 0, so any byte string is a complete program of calls.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace Vexa::fuzz {

class FuzzInput
{
public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : bytes(data, size) {}

  bool Empty() const { return at >= bytes.size(); }
  std::size_t Left() const { return Empty() ? 0 : bytes.size() - at; }

  std::uint8_t Byte() { return Empty() ? 0 : bytes[at++]; }
  bool Bool() { return (Byte() & 1) != 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | (static_cast<std::uint32_t>(U16()) << 16); }
  std::uint64_t U64() { return static_cast<std::uint64_t>(U32()) | (static_cast<std::uint64_t>(U32()) << 32); }
  /// Any double, NaNs and infinities included.
  double RawDouble() { return std::bit_cast<double>(U64()); }

  /// One of `choices`, picked by one byte.
  template <typename T, std::size_t N>
  T Pick(const T (&choices)[N])
  {
    return choices[Byte() % N];
  }

  /// The rest of the input.
  std::span<const std::uint8_t> Rest()
  {
    const std::span<const std::uint8_t> rest = Empty() ? std::span<const std::uint8_t>() : bytes.subspan(at);
    at = bytes.size();
    return rest;
  }

private:
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

/// A property the target must hold failed: report it and stop, so libFuzzer saves the input.
[[noreturn]] inline void Violated(const char* what)
{
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::abort();
}

#define VEXA_FUZZ_CHECK(condition)        \
  do {                                    \
    if (!(condition)) {                   \
      ::Vexa::fuzz::Violated(#condition); \
    }                                     \
  } while (0)

}  // namespace Vexa::fuzz
