#pragma once
// Test doubles for the framework: a plug-in object with VexaTintrel's parameter table that
// records its hook calls, a host edit sink and an editor that record what reaches them.

#include "framework/host_edit_sink.h"
#include "framework/iplug_vst3.h"
#include "plugin/parameter_table.h"
#include "plugin/tintrel_config.h"
#include "tests/support/recording_editor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Vexa::test {

/// One line per observed event, shared by the doubles so their relative order shows.
using EventLog = std::vector<std::string>;

class FakePlug : public IPlugVST3
{
public:
  explicit FakePlug(EventLog* eventLog = nullptr, const PluginConfig& config = kVexaTintrelConfig)
    : IPlugVST3(config),
      log(eventLog)
  {
    DefineParameters(*this);
    MakeFactoryPresets(*this);
  }

  void ParameterChanged(std::int32_t index) override
  {
    changed.push_back(index);
    if (log) {
      log->push_back("changed " + std::to_string(index));
    }
  }

  void PrepareForPlayback() override { ++prepares; }

  double Value(std::int32_t index) const { return GetParam(index)->value; }

  std::vector<std::int32_t> changed;  // indices passed to ParameterChanged, in call order
  int prepares = 0;
  EventLog* log;
};

class RecordingSink : public HostEditSink
{
public:
  RecordingSink(EventLog* eventLog, const FakePlug* observed) : log(eventLog), plug(observed) {}

  void beginEdit(std::uint32_t id) override { log->push_back("begin " + std::to_string(id)); }
  // Records the parameter's value as the host sees it at the moment of the edit.
  void performEdit(std::uint32_t id, double normalized) override
  {
    log->push_back("perform " + std::to_string(id) + " " + std::to_string(normalized) + " value " +
                   std::to_string(plug->Value(static_cast<std::int32_t>(id))));
  }
  void endEdit(std::uint32_t id) override { log->push_back("end " + std::to_string(id)); }
  bool popupContextMenu(std::uint32_t id, std::int32_t x, std::int32_t y) override
  {
    log->push_back("popup " + std::to_string(id) + " " + std::to_string(x) + " " + std::to_string(y));
    return menuAnswer;
  }

  bool menuAnswer = true;

private:
  EventLog* log;
  const FakePlug* plug;
};

}  // namespace Vexa::test
