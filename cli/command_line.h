#pragma once

// What the command-line tools (vexa-host, vexa-render, vexa-demo) share about their
// arguments: one way to walk options ("--name VALUE" or "--name=VALUE", "--" ends the
// options, "-" alone is a file name), one integer and one number parser, one
// NAME=VALUE rule, the trimming and lower-casing the tools read names and values with,
// one usage-error type, and the exit codes.
//
// Exit codes: 0 done (also for --help and --version), 1 a failure while running
// (unreadable input, plug-in refused, write failed), 2 a wrong command line (unknown
// option, malformed value, missing argument).

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Vexa::cli {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

/// A wrong command line: the tool prints "TOOL: MESSAGE" and exits with kExitUsage.
struct UsageError : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

/// Runs a tool's `work` and gives its exit code: what `work` returns, or, when it throws,
/// kExitUsage for a UsageError and kExitFailure for any other exception, each after the
/// line "TOOL: MESSAGE" on stderr.
int guarded_main(const char* tool, const std::function<int()>& work);

/// The project's version number, e.g. "1.0.0".
const char* version();

/// "TOOL VERSION", the --version line of every tool.
std::string version_line(const char* tool);

/// True for the arguments that ask for help: "--help" and "-h".
bool asks_for_help(const std::string& arg);

/// `text` without its leading and trailing blanks (std::isspace).
std::string trim(std::string_view text);
/// `text` with its letters in lower case (std::tolower).
std::string lower(std::string_view text);

/// A whole decimal integer from `lo` to `hi`. Throws UsageError "OPTION needs a whole
/// number from LO to HI, not "TEXT"".
long parse_integer(const std::string& option, const std::string& text, long lo, long hi);

/// A finite decimal number from `lo` to `hi`. Throws UsageError "OPTION needs a number
/// from LO to HI, not "TEXT"".
double parse_number(const std::string& option, const std::string& text, double lo, double hi);

/// One NAME=VALUE (--set): split at the FIRST '=', both sides trimmed of blanks, neither
/// empty. The first '=' because names (parameter titles) hold no '=' while a value text
/// may; trimmed so that "Dry/Wet = 0.5" reads as meant. Throws UsageError "malformed --set
/// "TEXT" (--set needs NAME=VALUE, e.g. Threshold=-30)".
struct NameValue
{
  std::string name;
  std::string value;
};
NameValue parse_name_value(const std::string& text);

/// Walks argv from `first`: each step is an option or an operand (a file name, a command).
class ArgumentReader
{
public:
  ArgumentReader(int argc, char** argv, int first = 1);

  /// Moves to the next argument; false at the end.
  bool next();
  /// The current argument is an option: it starts with '-', is not "-" alone and comes
  /// before "--".
  bool is_option() const noexcept { return option_now; }
  /// The option's name without an inline "=VALUE", or the operand.
  const std::string& current() const noexcept { return text; }
  /// The option's value: the inline "=VALUE", else the next argument. Throws UsageError
  /// "OPTION needs a value".
  std::string value();
  /// Throws UsageError "OPTION takes no value" when one was given inline.
  void no_value() const;

private:
  int argc;
  char** argv;
  int at;
  bool options_done = false;
  bool option_now = false;
  bool has_inline = false;
  std::string text;
  std::string inline_value;
};

}  // namespace Vexa::cli
