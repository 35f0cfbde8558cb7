// The command-line conventions the three tools share: --help and --version, exit codes,
// NAME=VALUE and whole numbers.

#include "render_test_support.h"

#include "cli/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace Vexa::render::test {
namespace {

// One text and the result expected of it. When name is null, value is not looked at.
struct NameValueCase
{
  const char* text;
  const char* name;  // nullptr: refused
  const char* value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameValueCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NameValueCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SetRule : public ::testing::TestWithParam<NameValueCase>
{};

TEST_P(SetRule, SplitsAtTheFirstEqualsSignAndTrims)
{
  const NameValueCase& c = GetParam();
  // A refused case ends here, because its null name and value must not reach the string
  // comparisons below.
  if (c.name == nullptr) {
    EXPECT_THROW(cli::parse_name_value(c.text), cli::UsageError);
    return;
  }
  const cli::NameValue nv = cli::parse_name_value(c.text);
  EXPECT_EQ(nv.name, c.name);
  EXPECT_EQ(nv.value, c.value);
}

// Trimming touches only the ends of each side: " Dry/Wet = 0.5 " gives "Dry/Wet" and "0.5", while
// the blank inside "Makeup Gain" stays. " = " is empty on both sides once trimmed and so is
// refused like "=5".
INSTANTIATE_TEST_SUITE_P(Texts, SetRule,
                         ::testing::Values(NameValueCase{"Threshold=-30", "Threshold", "-30"},
                                           NameValueCase{" Dry/Wet = 0.5 ", "Dry/Wet", "0.5"},
                                           NameValueCase{"Makeup Gain=12 dB", "Makeup Gain", "12 dB"},
                                           NameValueCase{"Mode=a=b", "Mode", "a=b"},  // a value may hold '='
                                           NameValueCase{"Threshold", nullptr, nullptr},
                                           NameValueCase{"Threshold=", nullptr, nullptr},
                                           NameValueCase{"=5", nullptr, nullptr},
                                           NameValueCase{" = ", nullptr, nullptr}));

TEST(IntegerOption, TakesWholeNumbersInRangeOnly)
{
  EXPECT_EQ(cli::parse_integer("--block", "512", 1, 1 << 20), 512);
  EXPECT_EQ(cli::parse_integer("--block", "1", 1, 1 << 20), 1);
  // "0" and "-1" lie below the minimum, "2000000" lies above 1 << 20 (1048576), and the twenty
  // nines do not fit in 64 bits. The rest are not whole numbers from first to last character; even
  // a leading blank is refused.
  for (const char* bad : {"", "0", "-1", "12x", "1.5", " 5", "99999999999999999999", "2000000"}) {
    EXPECT_THROW(cli::parse_integer("--block", bad, 1, 1 << 20), cli::UsageError) << bad;
  }
  try {
    cli::parse_integer("--block", "0", 1, 64);
  } catch (const cli::UsageError& e) {
    EXPECT_STREQ(e.what(), "--block needs a whole number from 1 to 64, not \"0\"");
  }
}

TEST(ArgumentReader, ReadsInlineAndSeparateValuesAndOperands)
{
  // "--a=1" carries its value inline and "--b" takes the next argument, so "2" must not come back
  // as an operand. A lone "-" is an operand. "--" itself is swallowed, and after it even "--c"
  // counts as an operand.
  const char* text[] = {"tool", "--a=1", "--b", "2", "-", "x", "--", "--c"};
  std::vector<char*> argv;
  for (const char* t : text) {
    // The reader takes the char** that main receives, hence the cast; the literals behind it must
    // not be written to.
    argv.push_back(const_cast<char*>(t));
  }
  cli::ArgumentReader args(static_cast<int>(argv.size()), argv.data());
  std::vector<std::string> seen;
  while (args.next()) {
    if (args.is_option()) {
      seen.push_back(args.current() + ":" + args.value());
    } else {
      seen.push_back(args.current());
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"--a:1", "--b:2", "-", "x", "--c"}));
}

class ToolConventions : public ::testing::TestWithParam<std::string>
{};

TEST_P(ToolConventions, HelpOnStdoutVersionAndUsageErrors)
{
  const std::string tool = GetParam();
  for (const char* ask : {"--help", "-h"}) {
    const ToolRun help = run_tool(tool, {ask});
    EXPECT_EQ(help.exit_code, 0) << ask;
    EXPECT_THAT(help.out, ::testing::StartsWith("usage: " + tool));
    EXPECT_THAT(help.out, ::testing::HasSubstr("Exit status: 0 done, 1 a failure while running"));
    EXPECT_EQ(help.err, "");
  }
  const ToolRun version = run_tool(tool, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, tool + " " + cli::version() + "\n");
  // A literal on purpose beside the comparison above: a new project version has to be entered here
  // as well.
  EXPECT_EQ(std::string(cli::version()), "1.0.0");  // the project version in CMakeLists.txt

  const ToolRun unknown = run_tool(tool, {"--loud"});
  // A usage error has its own exit code and goes to stderr under the tool's name, leaving stdout
  // empty for whatever reads the output.
  EXPECT_EQ(unknown.exit_code, cli::kExitUsage);
  EXPECT_EQ(unknown.err, tool + ": unknown option --loud (see --help)\n");
  EXPECT_EQ(unknown.out, "");
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolConventions, ::testing::Values("vexa-host", "vexa-render", "vexa-demo"),
                         [](const auto& info) {
                           // GoogleTest does not accept a hyphen in a test name, so "vexa-host"
                           // becomes "vexahost".
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace Vexa::render::test
