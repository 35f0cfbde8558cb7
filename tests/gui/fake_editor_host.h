/*
 * Declares the host that the gui tests hand to controls and surfaces. Tests seed or change a value
 * with SetPlain(), let the editor act, then compare Calls() with the expected list. Parameters are
 * kept in plain units, while the editor sends and receives normalised ones.
 */
#pragma once
// An EditorHost holding the plug-in's eleven parameters (names, ranges, shapes, decimals)
// that records every call the editor makes, in order.

#include "gui/editor_host.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Vexa::test {

struct FakeParam
{
  const char* name;
  double defaultValue;
  double min;
  double max;
  int decimals;
  // Exponent from normalised to plain: 1 is linear, while with 2 the middle of the knob stands at
  // a quarter of the range.
  double shape;
  double value;
};

struct EditorCall
{
  enum Kind { Begin, End, Set, Popup };
  Kind kind;
  std::int32_t index;
  // Stays 0 for the other kinds and takes part in the comparison, so an expected Begin needs just
  // its kind and index.
  double value = 0;  // Set: the normalised value
  bool operator==(const EditorCall&) const = default;
};

class FakeEditorHost : public gui::EditorHost
{
public:
  FakeEditorHost();

  void SetParameterFromEditor(std::int32_t index, double normalized) override;
  void BeginInformHostOfParamChange(std::int32_t index) override;
  void EndInformHostOfParamChange(std::int32_t index) override;
  bool PopupHostContextMenuForParam(std::int32_t index, std::int32_t x, std::int32_t y) override;
  std::string ParamDisplayText(std::int32_t index, double plain) const override;
  double ParamValue(std::int32_t index) const override;
  double ParamMin(std::int32_t index) const override;
  double ParamMax(std::int32_t index) const override;
  double ParamPlainToNormalized(std::int32_t index, double plain) const override;

  /// The shape rule, both ways.
  double Normalized(std::int32_t index) const { return ParamPlainToNormalized(index, ParamValue(index)); }
  double ToPlain(std::int32_t index, double normalized) const;
  void SetPlain(std::int32_t index, double plain);

  std::vector<EditorCall> Calls() const;
  void ClearCalls();

  // Direct access goes round the mutex; use SetPlain() and ParamValue() when other threads are
  // running.
  std::vector<FakeParam> params;

private:
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex;
  std::vector<EditorCall> calls;
};

}  // namespace Vexa::test
