// The component handler may be called from a plug-in's editor thread while the host
// reads the record; the record must stay whole.

#include "hosting/component_handler.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Vexa::hosting;

TEST(ComponentHandlerThreads, ConcurrentEditsAreAllRecorded)
{
  auto handler = make_ref<ComponentHandler>();
  std::atomic<int> heard{0};
  handler->set_listener([&](const HandlerCall&) { heard.fetch_add(1, std::memory_order_relaxed); });
  constexpr int kThreads = 4, kEdits = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEdits; ++i) {
        handler->performEdit(static_cast<Vexa::vst3::ParamID>(t), i / double(kEdits));
      }
    });
  }
  std::size_t seen = 0;
  while (seen < kThreads * kEdits) {  // read while they write
    seen = handler->calls().size();
  }
  for (auto& th : threads) {
    th.join();
  }
  EXPECT_EQ(handler->calls(HandlerCall::Kind::PerformEdit).size(), std::size_t(kThreads * kEdits));
  EXPECT_EQ(heard.load(), kThreads * kEdits);
}
