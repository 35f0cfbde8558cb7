/*
 * Exercises the plug-in's parameter and preset core without a real host or editor. Changes enter
 * by preset recall, by a state chunk or from the editor, are clamped where needed and then
 * reported through the ParameterChanged hook. FakePlug records that hook, while RecordingSink and
 * RecordingEditor record what reaches the host and the controls. Where they share one event log,
 * the order of the calls can be checked as well.
 */
#include "framework/iplug_base.h"

#include "tests/framework/fake_plug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace Vexa;
using test::EventLog;
using test::FakePlug;
using test::RecordingEditor;
using test::RecordingSink;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The indices 0 to kNumParameters - 1, the notification order expected after a recall.
std::vector<std::int32_t> AllIndices()
{
  std::vector<std::int32_t> v;
  for (std::int32_t i = 0; i < kNumParameters; ++i) {
    v.push_back(i);
  }
  return v;
}

TEST(IPlugBase, ConfigurationSetsCountsRateAndChannels)
{
  FakePlug plug;
  EXPECT_EQ(plug.NParams(), 11);
  EXPECT_EQ(plug.NPresets(), 2);
  EXPECT_EQ(plug.GetSampleRate(), 44100.0);
  EXPECT_EQ(plug.NInChannels(), 1);
  EXPECT_EQ(plug.NOutChannels(), 1);
  EXPECT_FALSE(plug.IsBypassed());
  EXPECT_EQ(plug.CurrentPreset(), 0);
  EXPECT_EQ(plug.GetParam(11), nullptr);
  EXPECT_EQ(plug.GetParam(-1), nullptr);
  plug.SetSampleRate(48000.5);
  EXPECT_EQ(plug.GetSampleRate(), 48000.5);
  // The hook belongs to playback preparation, so a new rate alone must not trigger it.
  EXPECT_EQ(plug.prepares, 0);  // storing the rate calls no hook
}

// Here -1 stands for any count on its side. Zero is an ordinary count, so (0, 1) does not match
// the 1-1 configuration.
TEST(IPlugBase, LegalIOMatchesExactCountsOrWildcards)
{
  FakePlug plug;
  EXPECT_TRUE(plug.LegalIO(1, 1));
  EXPECT_TRUE(plug.LegalIO(-1, 1));
  EXPECT_TRUE(plug.LegalIO(1, -1));
  EXPECT_TRUE(plug.LegalIO(-1, -1));
  EXPECT_FALSE(plug.LegalIO(2, 2));
  EXPECT_FALSE(plug.LegalIO(1, 2));
  EXPECT_FALSE(plug.LegalIO(0, 1));
}

TEST(ChannelIO, ParsesBlankSeparatedPairs)
{
  const auto pairs = ParseChannelIO("1-1 2-2 0-2");
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[2].nIn, 0);
  EXPECT_EQ(pairs[2].nOut, 2);
  EXPECT_TRUE(ParseChannelIO("").empty());
  // A null string gives an empty list, just like an empty one.
  EXPECT_TRUE(ParseChannelIO(nullptr).empty());
}

TEST(IPlugBase, AddFactoryPresetFillsSlotsInOrderThenRefuses)
{
  FakePlug plug;  // the constructor filled both slots
  const PresetSlot* first = plug.GetPresetSlot(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->filled);
  EXPECT_STREQ(first->name, "Serial Expansion");
  EXPECT_STREQ(plug.GetPresetSlot(1)->name, "Parallel Expansion");
  EXPECT_EQ(plug.GetPresetSlot(2), nullptr);

  EXPECT_FALSE(plug.AddFactoryPreset("Third", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_STREQ(plug.GetPresetSlot(1)->name, "Parallel Expansion");
  // Eleven doubles of 8 bytes each, so the refused third preset has not been appended to the last
  // slot.
  EXPECT_EQ(plug.GetPresetSlot(1)->values.Size(), 88);
}

TEST(IPlugBase, AddFactoryPresetStoresValuesUnclampedAndRefusesWrongCounts)
{
  // Uses the base class directly, because FakePlug's constructor would already have filled the
  // slots.
  IPlugBase plug(kVexaTintrelConfig);
  DefineParameters(plug);
  EXPECT_FALSE(plug.AddFactoryPreset("short", {1.0, 2.0}));
  EXPECT_FALSE(plug.GetPresetSlot(0)->filled);
  EXPECT_STREQ(plug.GetPresetSlot(0)->name, "empty");

  MakeFactoryPresets(plug);
  double softness = 0;
  // Values are stored as consecutive doubles, so a parameter's index times 8 is its byte offset.
  plug.GetPresetSlot(0)->values.ReadDouble(&softness, 8 * kSoftness);
  EXPECT_EQ(softness, 0.1);                          // above the range, as given
  EXPECT_EQ(plug.GetParam(kSoftness)->value, -2.0);  // adding recalls nothing
}

// Clamping happens on recall, not on storing: the slot holds a softness of 0.1, and the parameter
// ends at 0.0, its maximum.
TEST(IPlugBase, RecallPresetClampsStoresAllThenNotifiesInOrder)
{
  FakePlug plug;
  std::vector<std::pair<std::int32_t, double>> editorCalls;
  plug.AttachEditor(std::make_unique<RecordingEditor>(&editorCalls));
  // Attaching has already set all controls once; those calls must not count as the recall's.
  editorCalls.clear();

  ASSERT_TRUE(plug.RecallPreset(1));
  EXPECT_EQ(plug.CurrentPreset(), 1);
  EXPECT_EQ(plug.Value(kSoftness), 0.0);  // 0.1 clamped to the maximum
  EXPECT_EQ(plug.Value(kQuality), 0.01);
  EXPECT_EQ(plug.Value(kDryWet), 0.5);
  EXPECT_EQ(plug.GetParam(kSoftness)->GetNormalized(), 1.0);
  EXPECT_EQ(plug.GetParam(kQuality)->GetNormalized(), 0.0);
  EXPECT_THAT(plug.changed, ElementsAreArray(AllIndices()));
  // Each control is set once, in index order, with the normalized form of the clamped value.
  ASSERT_EQ(editorCalls.size(), 11u);
  for (std::int32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(editorCalls[i].first, i);
    EXPECT_EQ(editorCalls[i].second, plug.GetParam(i)->GetNormalized());
  }

  ASSERT_TRUE(plug.RecallPreset(0));
  EXPECT_EQ(plug.Value(kDryWet), 1.0);
  EXPECT_EQ(plug.CurrentPreset(), 0);
}

TEST(IPlugBase, RecallPresetOutsideTheSlotsChangesNothing)
{
  FakePlug plug;
  // 2 is the first index past the two slots. A refused recall calls no hook and keeps the current
  // preset.
  for (std::int32_t bad : {2, -1, 1000}) {
    EXPECT_FALSE(plug.RecallPreset(bad));
  }
  EXPECT_TRUE(plug.changed.empty());
  EXPECT_EQ(plug.Value(kSoftness), -2.0);
  EXPECT_EQ(plug.CurrentPreset(), 0);
}

TEST(IPlugBase, UnserializeRefusesAChunkTooShortForEveryParameter)
{
  FakePlug plug;
  StateChunk chunk;
  // Ten doubles are 80 bytes, one parameter short of the 88 needed.
  for (int i = 0; i < 10; ++i) {
    chunk.AppendDouble(50.0);
  }
  EXPECT_EQ(plug.UnserializeParams(chunk, 0), -1);
  chunk.AppendDouble(0.5);
  // The chunk now has 88 bytes, but from offset 8 only 80 are left. The length is checked before
  // anything is applied, so no parameter has changed.
  EXPECT_EQ(plug.UnserializeParams(chunk, 8), -1);
  EXPECT_TRUE(plug.changed.empty());
  EXPECT_EQ(plug.UnserializeParams(chunk, 0), 88);
  EXPECT_EQ(plug.Value(kPower), 50.0);
  EXPECT_EQ(plug.Value(kThreshold), 0.0);  // 50 clamped into -40 .. 0
}

// Plug-in and sink write to the same log, which makes their order visible. The host must find the
// new value already stored when it is told: 0.5 squared of 100 is 25 ms.
TEST(IPlugBase, SetParameterFromEditorStoresThenTellsHostThenNotifies)
{
  EventLog log;
  FakePlug plug(&log);
  RecordingSink sink(&log, &plug);
  plug.SetHostEditSink(&sink);

  plug.SetParameterFromEditor(kPower, 0.5);
  // performEdit sees the new value 25 ms and carries the control's own value 0.5.
  EXPECT_THAT(log, ElementsAre("perform 0 0.500000 value 25.000000", "changed 0"));
  EXPECT_DOUBLE_EQ(plug.Value(kPower), 25.0);
}

TEST(IPlugBase, SetParameterFromEditorWorksWithoutSinkAndIgnoresBadInput)
{
  FakePlug plug;
  plug.SetParameterFromEditor(kDryWet, 0.25);
  EXPECT_EQ(plug.Value(kDryWet), 0.25);
  EXPECT_THAT(plug.changed, ElementsAre(kDryWet));

  // Indices past either end and a value that is not a number leave the parameter alone and call no
  // hook.
  plug.SetParameterFromEditor(11, 0.5);
  plug.SetParameterFromEditor(-1, 0.5);
  plug.SetParameterFromEditor(kDryWet, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(plug.Value(kDryWet), 0.25);
  EXPECT_THAT(plug.changed, ElementsAre(kDryWet));
}

TEST(IPlugBase, EditorGesturesReachTheSink)
{
  EventLog log;
  // Built without the log, so the entries checked below come from the sink alone.
  FakePlug plug;
  RecordingSink sink(&log, &plug);
  EXPECT_FALSE(plug.PopupHostContextMenuForParam(3, 10, 20));  // nobody listens yet
  plug.BeginInformHostOfParamChange(3);

  plug.SetHostEditSink(&sink);
  plug.BeginInformHostOfParamChange(3);
  plug.EndInformHostOfParamChange(3);
  EXPECT_TRUE(plug.PopupHostContextMenuForParam(4, 10, 20));
  // The sink's answer is handed back to the caller, and the request reaches the sink either way.
  sink.menuAnswer = false;
  EXPECT_FALSE(plug.PopupHostContextMenuForParam(4, 1, 2));
  plug.BeginInformHostOfParamChange(11);  // no such parameter
  EXPECT_THAT(log, ElementsAre("begin 3", "end 3", "popup 4 10 20", "popup 4 1 2"));
}

TEST(IPlugBase, AttachEditorSetsEveryControlInIndexOrder)
{
  FakePlug plug;
  std::vector<std::pair<std::int32_t, double>> calls;
  plug.AttachEditor(std::make_unique<RecordingEditor>(&calls));
  ASSERT_NE(plug.GetEditor(), nullptr);
  ASSERT_EQ(calls.size(), 11u);
  EXPECT_EQ(calls[kPower].first, kPower);
  // Power starts at 10 of 100, and the square root of 0.1 is 0.316228.
  EXPECT_NEAR(calls[kPower].second, 0.316228, 1e-6);
  EXPECT_EQ(calls[kThreshold].second, 1.0);
  EXPECT_EQ(calls[kMaxReduction].second, 0.0);

  calls.clear();
  plug.SyncEditorFromParameter(kColor);
  // An index without a parameter is ignored, so the list below holds the one call for kColor.
  plug.SyncEditorFromParameter(42);
  EXPECT_THAT(calls, ElementsAre(std::make_pair(kColor, 0.5)));

  plug.DetachEditor();
  EXPECT_EQ(plug.GetEditor(), nullptr);
  plug.SyncEditorFromAllParameters();  // nothing to reach, nothing breaks
  EXPECT_EQ(calls.size(), 1u);
}

TEST(IPlugBase, EditorQueriesAnswerFromTheParameters)
{
  FakePlug plug;
  // Asks through the const interface that an editor sees, so none of these queries may change the
  // plug-in.
  const gui::EditorHost& host = plug;
  EXPECT_EQ(host.ParamDisplayText(kPower, 10.0), "10.0");
  // The text is made from the value passed in, not from the one the parameter holds.
  EXPECT_EQ(host.ParamDisplayText(kThreshold, -20.0), "-20.0");
  EXPECT_EQ(host.ParamDisplayText(kColor, 0.0), "0.00");
  EXPECT_EQ(host.ParamValue(kSlope), 2.0);
  EXPECT_EQ(host.ParamMin(kAttack), 1.0);
  EXPECT_EQ(host.ParamMax(kMakeupGain), 40.0);
  EXPECT_DOUBLE_EQ(host.ParamPlainToNormalized(kPower, 25.0), 0.5);
  // Unknown indices get harmless answers, empty text and 0.0.
  EXPECT_EQ(host.ParamDisplayText(11, 1.0), "");
  EXPECT_EQ(host.ParamValue(11), 0.0);
}

}  // namespace
