#pragma once
// The text of the value-entry field: what typing does to it, and how the confirmed text
// becomes a number.

#include <cstdint>
#include <string>
#include <string_view>

namespace Vexa::gui {

class ValueEntryText
{
public:
  static constexpr std::size_t kMaxLength = 7;  // characters a user can type

  enum class Action { Ignored, Edited, Confirm, Cancel };

  /// Holds `initial` (which may be longer than kMaxLength), all of it selected.
  explicit ValueEntryText(std::string initial);

  /// One key (gui::Key code or a character): a digit, "+", "-" or "." replaces the
  /// selection or is appended while fewer than kMaxLength characters are held; Backspace
  /// removes the selection or the last character; Enter confirms, Escape cancels; any
  /// other key is ignored.
  Action Key(std::int32_t key);

  /// Drops the selection; the caret stays at the end.
  void Deselect() { allSelected = false; }

  const std::string& Text() const { return text; }
  bool AllSelected() const { return allSelected; }

private:
  std::string text;
  bool allSelected = true;
};

/// The decimal number at the start of `text`, read like strtod in the "C" locale: leading
/// blanks skipped, the longest leading number counts, no number (or not a number) gives 0.
double ParseEntryNumber(std::string_view text);

}  // namespace Vexa::gui
