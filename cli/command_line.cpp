/*
 * Turns argument text into checked values, reporting malformed input as a UsageError that
 * guarded_main converts into the usage exit code. ArgumentReader keeps one position in argv that
 * next() and value() both advance, so an option's separate value is not seen again as an operand.
 * next() has to succeed before current() or value() is used, because the constructor places the
 * position one before the first argument.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#ifndef VEXA_VERSION
#error "VEXA_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace Vexa::cli {

namespace {

std::string number_text(double v)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

int guarded_main(const char* tool, const std::function<int()>& work)
{
  try {
    return work();
  } catch (const UsageError& e) {
    // UsageError is itself a std::exception, so its handler must stay first or the general one
    // would take it and return the wrong code.
    std::fprintf(stderr, "%s: %s\n", tool, e.what());
    return kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", tool, e.what());
    return kExitFailure;
  }
}

const char* version() { return VEXA_VERSION; }

std::string version_line(const char* tool) { return std::string(tool) + " " + version(); }

bool asks_for_help(const std::string& arg) { return arg == "--help" || arg == "-h"; }

std::string trim(std::string_view text)
{
  std::size_t a = 0;
  std::size_t b = text.size();
  // The cast matters: a negative char passed to isspace is undefined behaviour.
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) {
    ++a;
  }
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) {
    --b;
  }
  return std::string(text.substr(a, b - a));
}

std::string lower(std::string_view text)
{
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

long parse_integer(const std::string& option, const std::string& text, long lo, long hi)
{
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // strtol skips leading blanks and reads empty text as 0, so both need their own test; "12x"
  // fails because end stops at the x.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0' || errno == ERANGE || v < lo ||
      v > hi) {
    throw UsageError(option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                     ", not \"" + text + "\"");
  }
  return v;
}

double parse_number(const std::string& option, const std::string& text, double lo, double hi)
{
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // A NaN would pass both range comparisons, as they are false for it; isfinite stops it.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0' || !std::isfinite(v) ||
      v < lo || v > hi) {
    throw UsageError(option + " needs a number from " + number_text(lo) + " to " + number_text(hi) + ", not \"" + text +
                     "\"");
  }
  return v;
}

NameValue parse_name_value(const std::string& text)
{
  const std::size_t eq = text.find('=');
  NameValue nv;
  if (eq != std::string::npos) {
    nv.name = trim(text.substr(0, eq));
    nv.value = trim(text.substr(eq + 1));
  }
  // Text without '=' leaves both parts empty and fails here too.
  if (nv.name.empty() || nv.value.empty()) {
    throw UsageError("malformed --set \"" + text + "\" (--set needs NAME=VALUE, e.g. Threshold=-30)");
  }
  return nv;
}

ArgumentReader::ArgumentReader(int count, char** values, int first) : argc(count), argv(values), at(first - 1) {}

bool ArgumentReader::next()
{
  ++at;
  has_inline = false;
  inline_value.clear();
  if (at >= argc) {
    return false;
  }
  text = argv[at];
  if (!options_done && text == "--") {
    options_done = true;
    // Recurses at most once, since options_done is now set; a second "--" is an operand.
    return next();
  }
  option_now = !options_done && text.size() > 1 && text[0] == '-';
  if (option_now && text.rfind("--", 0) == 0) {
    // "--set=A=1" becomes the name "--set" and the value "A=1". The value is copied before resize
    // cuts it off.
    if (const std::size_t eq = text.find('='); eq != std::string::npos) {
      has_inline = true;
      inline_value = text.substr(eq + 1);
      text.resize(eq);
    }
  }
  return true;
}

std::string ArgumentReader::value()
{
  // "--name=" yields an empty value here and does not consume the next argument.
  if (has_inline) {
    return inline_value;
  }
  if (at + 1 >= argc) {
    throw UsageError(text + " needs a value");
  }
  // The next argument is taken even if it starts with '-', so that "--gain -30" works.
  return argv[++at];
}

void ArgumentReader::no_value() const
{
  if (has_inline) {
    throw UsageError(text + " takes no value");
  }
}

}  // namespace Vexa::cli
