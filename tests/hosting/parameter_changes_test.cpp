// Parameter change lists and queues, as a plug-in reads them in process().

#include "hosting/parameter_changes.h"

#include <gtest/gtest.h>

using Vexa::hosting::ParameterChanges;
using Vexa::hosting::ParamValueQueue;
namespace vst3 = Vexa::vst3;

TEST(ParamValueQueue, PointsStaySortedAndAnEqualOffsetReplaces)
{
  ParamValueQueue q(8);
  q.reset(3);
  vst3::int32 index = -1;
  ASSERT_EQ(q.addPoint(100, 0.9, &index), vst3::kResultOk);
  EXPECT_EQ(index, 0);
  // Points arrive out of order here. The index reported is the sorted place at that moment, so
  // this point takes 0 and the one at offset 100 moves to 1; an index kept from an earlier call
  // may no longer fit.
  ASSERT_EQ(q.addPoint(0, 0.2, &index), vst3::kResultOk);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(q.addPoint(50, 0.5, &index), vst3::kResultOk);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(q.addPoint(50, 0.6, &index), vst3::kResultOk);  // replaces
  EXPECT_EQ(index, 1);
  // Four calls but three points, because the second one at offset 50 only changed the value from
  // 0.5 to 0.6.
  ASSERT_EQ(q.getPointCount(), 3);
  const int expected_offsets[] = {0, 50, 100};
  const double expected_values[] = {0.2, 0.6, 0.9};
  for (int i = 0; i < 3; ++i) {
    vst3::int32 offset = -1;
    double value = -1;
    ASSERT_EQ(q.getPoint(i, &offset, &value), vst3::kResultOk);
    EXPECT_EQ(offset, expected_offsets[i]);
    EXPECT_EQ(value, expected_values[i]);
  }
  EXPECT_EQ(q.getParameterId(), 3u);
}

TEST(ParamValueQueue, RefusesBadIndicesOffsetsAndOverflow)
{
  ParamValueQueue q(2);
  q.reset(1);
  vst3::int32 offset = 0;
  double value = 0;
  // With no points yet, even index 0 is out of range.
  EXPECT_EQ(q.getPoint(0, &offset, &value), vst3::kInvalidArgument);
  EXPECT_EQ(q.addPoint(-1, 0.5, nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(q.addPoint(0, 0.1, nullptr), vst3::kResultOk);
  EXPECT_EQ(q.addPoint(1, 0.2, nullptr), vst3::kResultOk);
  EXPECT_EQ(q.addPoint(2, 0.3, nullptr), vst3::kResultFalse);  // full
  EXPECT_EQ(q.addPoint(1, 0.25, nullptr), vst3::kResultOk);    // replacing needs no room
  // Valid indices are 0 and 1; the point refused for lack of room must not have left a trace.
  EXPECT_EQ(q.getPoint(2, &offset, &value), vst3::kInvalidArgument);
  EXPECT_EQ(q.getPoint(-1, &offset, &value), vst3::kInvalidArgument);
  EXPECT_EQ(q.getPoint(0, nullptr, &value), vst3::kInvalidArgument);
  EXPECT_EQ(q.getPointCount(), 2);
  // Queues belong to their list: reference counting never frees them.
  EXPECT_EQ(q.addRef(), 1u);
  EXPECT_EQ(q.release(), 1u);
}

TEST(ParameterChanges, OneQueuePerParameterInFirstAddedOrder)
{
  ParameterChanges list(4, 4);
  // The larger id is added first, so a list sorted by id would swap the two indices and fail.
  const vst3::ParamID a = 7, b = 2;
  vst3::int32 ia = -1, ib = -1, again = -1;
  vst3::IParamValueQueue* qa = list.addParameterData(&a, &ia);
  vst3::IParamValueQueue* qb = list.addParameterData(&b, &ib);
  ASSERT_NE(qa, nullptr);
  ASSERT_NE(qb, nullptr);
  EXPECT_EQ(ia, 0);
  EXPECT_EQ(ib, 1);
  // Asking again for a known id finds its queue instead of making one: same pointer, same index 0,
  // and the count stays 2.
  EXPECT_EQ(list.addParameterData(&a, &again), qa);
  EXPECT_EQ(again, 0);
  EXPECT_EQ(list.getParameterCount(), 2);
  EXPECT_EQ(list.getParameterData(1), qb);
  EXPECT_EQ(list.getParameterData(2), nullptr);
  EXPECT_EQ(list.getParameterData(-1), nullptr);
  EXPECT_EQ(list.addParameterData(nullptr, &again), nullptr);
}

TEST(ParameterChanges, AddKeepsTheLastValueAndClearEmptiesTheList)
{
  // The first argument limits the number of parameters: ids 3 and 5 fill both places, while a
  // second point for id 3 needs no new one.
  ParameterChanges list(2, 4);
  ASSERT_TRUE(list.add(3, 0.2, 0));
  ASSERT_TRUE(list.add(3, 0.9, 100));
  ASSERT_TRUE(list.add(5, 1.0));
  EXPECT_FALSE(list.add(6, 0.5));  // a third parameter does not fit
  double last = 0;
  // The value comes from the point at offset 100, not from the 0.2 at offset 0.
  ASSERT_TRUE(list.last_value(3, &last));
  EXPECT_EQ(last, 0.9);
  // The refused add must not leave an empty queue behind for id 6.
  EXPECT_FALSE(list.last_value(6, &last));
  list.clear();
  EXPECT_EQ(list.getParameterCount(), 0);
  EXPECT_EQ(list.find(3), nullptr);
  // The storage is reused: a queue handed out again starts empty.
  ASSERT_TRUE(list.add(9, 0.4));
  // Place 0 held two points for id 3 before the clear. If they survived, the count would be more
  // than 1, and a plug-in would read old values under the new id.
  EXPECT_EQ(list.getParameterData(0)->getPointCount(), 1);
  EXPECT_EQ(list.getParameterData(0)->getParameterId(), 9u);
}
