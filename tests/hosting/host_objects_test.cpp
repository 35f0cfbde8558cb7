// The host objects a plug-in talks to: host application, messages, attribute lists,
// the recording component handler and context menu, the frame's run loop, and the
// text and bundle helpers.

#include "hosting/bundle.h"
#include "hosting/component_handler.h"
#include "hosting/host_application.h"
#include "hosting/module.h"
#include "hosting/plug_frame.h"
#include "hosting/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vst3 = Vexa::vst3;
using namespace Vexa::hosting;

// The name comes back in a String128, VST3's fixed buffer of 128 UTF-16 units, so it is converted
// to UTF-8 with that same bound before the comparison.
TEST(HostApplication, NameIsVexaHost)
{
  auto app = make_ref<HostApplication>();
  vst3::String128 name{};
  ASSERT_EQ(app->getName(name), vst3::kResultOk);
  EXPECT_EQ(to_utf8(name, 128), "vexa-host");
}

// Two ids steer createInstance: the class wanted and the interface to return it as. IMessage can
// be had as IMessage or as FUnknown; an unsuitable id in either place gives kNoInterface.
TEST(HostApplication, CreatesMessagesAsIMessageOrFUnknownOnly)
{
  auto app = make_ref<HostApplication>();
  void* obj = nullptr;
  ASSERT_EQ(app->createInstance(vst3::IMessage::iid, vst3::IMessage::iid, &obj), vst3::kResultOk);
  // The new object already carries a reference for the caller. Adopting it lets the Ptr release
  // that reference at the end of the test.
  auto message = Ptr<vst3::IMessage>::adopt(static_cast<vst3::IMessage*>(obj));
  message->setMessageID("Ping");
  EXPECT_STREQ(message->getMessageID(), "Ping");
  ASSERT_NE(message->getAttributes(), nullptr);
  EXPECT_EQ(message->getAttributes()->setInt("n", 5), vst3::kResultOk);

  ASSERT_EQ(app->createInstance(vst3::IMessage::iid, vst3::FUnknown::iid, &obj), vst3::kResultOk);
  // This one is held only by a raw pointer, so its reference has to be given back by hand.
  static_cast<vst3::FUnknown*>(obj)->release();
  EXPECT_EQ(app->messages_created(), 2);

  // A non-null dummy is planted first, so the null check below proves that a refused call clears
  // the output. The pointer must not be dereferenced.
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(app->createInstance(vst3::IComponent::iid, vst3::IComponent::iid, &obj), vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(app->createInstance(vst3::IMessage::iid, vst3::IComponent::iid, &obj), vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST(HostApplication, AnswersInterfaceSupportAndItsOwnInterfaces)
{
  auto app = make_ref<HostApplication>();
  auto support = query<vst3::IPlugInterfaceSupport>(static_cast<vst3::IHostApplication*>(app.get()));
  ASSERT_TRUE(support);
  EXPECT_EQ(support->isPlugInterfaceSupported(vst3::IEditController::iid), vst3::kResultTrue);
  // An interface the host does not offer is answered with kResultFalse, which is a plain "no" and
  // not an error code.
  EXPECT_EQ(support->isPlugInterfaceSupported(vst3::IMidiMapping::iid), vst3::kResultFalse);
  // The component handler is a separate object, so it cannot be reached by querying the host
  // application.
  EXPECT_FALSE(query<vst3::IComponentHandler>(static_cast<vst3::IHostApplication*>(app.get())));
}

// A getter of another type and an unknown key both give kResultFalse, even for an int read as a
// float; only the null key counts as kInvalidArgument.
TEST(AttributeList, KeepsTypedValuesAndRefusesTheWrongType)
{
  AttributeList list;
  ASSERT_EQ(list.setInt("i", -42), vst3::kResultOk);
  ASSERT_EQ(list.setFloat("f", 0.25), vst3::kResultOk);
  ASSERT_EQ(list.setString("s", u"Gate"), vst3::kResultOk);
  const std::uint8_t blob[3] = {1, 2, 3};
  ASSERT_EQ(list.setBinary("b", blob, 3), vst3::kResultOk);

  vst3::int64 i = 0;
  double f = 0;
  EXPECT_EQ(list.getInt("i", &i), vst3::kResultOk);
  EXPECT_EQ(i, -42);
  EXPECT_EQ(list.getFloat("f", &f), vst3::kResultOk);
  EXPECT_EQ(f, 0.25);
  EXPECT_EQ(list.getFloat("i", &f), vst3::kResultFalse);
  EXPECT_EQ(list.getInt("missing", &i), vst3::kResultFalse);

  // The size is passed in bytes: 3 units are 6 bytes, which hold "Ga" and the terminator. The
  // array starts full of x, so the terminator must have been written by getString.
  vst3::char16 small[3] = {u'x', u'x', u'x'};
  ASSERT_EQ(list.getString("s", small, sizeof small), vst3::kResultOk);
  EXPECT_EQ(std::u16string(small), u"Ga");  // truncated to 2 units + NUL

  const void* data = nullptr;
  vst3::uint32 size = 0;
  ASSERT_EQ(list.getBinary("b", &data, &size), vst3::kResultOk);
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(static_cast<const std::uint8_t*>(data)[2], 3);
  EXPECT_EQ(list.setInt(nullptr, 1), vst3::kInvalidArgument);
}

// The three handler interfaces are reached from one object by query, and calls through any of them
// land in one shared record in call order.
TEST(ComponentHandler, RecordsEveryCallInOrder)
{
  auto handler = make_ref<ComponentHandler>();
  vst3::IComponentHandler* h1 = handler.get();
  auto h2 = query<vst3::IComponentHandler2>(h1);
  auto h3 = query<vst3::IComponentHandler3>(h1);
  ASSERT_TRUE(h2);
  ASSERT_TRUE(h3);
  int forwarded = 0;
  // The listener hears calls of every kind, so it filters for itself: the comparison adds 1 for
  // PerformEdit and 0 otherwise, which leaves 1 after six calls.
  handler->set_listener([&](const HandlerCall& c) { forwarded += c.kind == HandlerCall::Kind::PerformEdit; });

  EXPECT_EQ(h1->beginEdit(4), vst3::kResultOk);
  EXPECT_EQ(h1->performEdit(4, 0.75), vst3::kResultOk);
  EXPECT_EQ(h1->endEdit(4), vst3::kResultOk);
  EXPECT_EQ(h1->restartComponent(vst3::kParamValuesChanged), vst3::kResultOk);
  EXPECT_EQ(h2->setDirty(1), vst3::kResultOk);
  EXPECT_EQ(h2->requestOpenEditor("editor"), vst3::kResultOk);

  // One copy is taken so that all the indexes below refer to the same record. Which fields matter
  // depends on the kind: id and value for an edit, flags for a restart, name for an editor
  // request.
  const auto calls = handler->calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].kind, HandlerCall::Kind::BeginEdit);
  EXPECT_EQ(calls[1].kind, HandlerCall::Kind::PerformEdit);
  EXPECT_EQ(calls[1].id, 4u);
  EXPECT_EQ(calls[1].value, 0.75);
  EXPECT_EQ(calls[2].kind, HandlerCall::Kind::EndEdit);
  EXPECT_EQ(calls[3].flags, vst3::kParamValuesChanged);
  // The state given to setDirty is kept in flags, the field that also holds the restart flags.
  EXPECT_EQ(calls[4].flags, 1);
  EXPECT_EQ(calls[5].name, "editor");
  EXPECT_EQ(forwarded, 1);
  EXPECT_EQ(handler->calls(HandlerCall::Kind::EndEdit).size(), 1u);
  handler->clear();
  EXPECT_TRUE(handler->calls().empty());
}

namespace {

// Remembers the tag it was last run with. It starts at -1, a tag no item here uses, so finding 11
// later proves that the target was called.
class CountingTarget final : public RefCounted<vst3::IContextMenuTarget>
{
public:
  vst3::tresult ABI_CALL executeMenuItem(vst3::int32 tag) override
  {
    last = tag;
    return vst3::kResultOk;
  }
  vst3::int32 last = -1;
};

}  // namespace

// The popup is recorded with its position, and the test then picks an entry itself through choose,
// which finds the item by its tag and runs its target.
TEST(ComponentHandler, ContextMenuKeepsItemsAndRunsTheChosenTarget)
{
  auto handler = make_ref<ComponentHandler>();
  // The parameter id is passed by address; its value, 3, is expected in the CreateContextMenu
  // record at the end.
  const vst3::ParamID id = 3;
  auto menu = Ptr<vst3::IContextMenu>::adopt(handler->createContextMenu(nullptr, &id));
  ASSERT_TRUE(menu);
  auto target = make_ref<CountingTarget>();
  vst3::IContextMenuItem item{};
  copy_utf16(item.name, 128, "Reset");
  item.tag = 11;
  ASSERT_EQ(menu->addItem(&item, target.get()), vst3::kResultOk);
  EXPECT_EQ(target->ref_count(), 2u);  // the menu holds one
  EXPECT_EQ(menu->getItemCount(), 1);
  vst3::IContextMenuItem back{};
  vst3::IContextMenuTarget* back_target = nullptr;
  ASSERT_EQ(menu->getItem(0, &back, &back_target), vst3::kResultOk);
  EXPECT_EQ(back.tag, 11);
  EXPECT_EQ(back_target, target.get());
  EXPECT_EQ(menu->popup(10, 20), vst3::kResultOk);
  menu.reset();  // the plug-in lets its menu go; the handler keeps the last one

  auto recorded = handler->last_menu();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->popups(), 1);
  EXPECT_EQ(recorded->popup_x(), 10);
  EXPECT_EQ(recorded->choose(11), vst3::kResultOk);
  EXPECT_EQ(target->last, 11);
  // No item carries tag 12, so there is nothing to run and the result is kResultFalse.
  EXPECT_EQ(recorded->choose(12), vst3::kResultFalse);
  EXPECT_EQ(handler->calls(HandlerCall::Kind::CreateContextMenu).at(0).id, 3u);
}

namespace {

// Counts its ticks and takes itself off the loop at the given one. It keeps only a raw pointer to
// the loop, so the loop must outlive it.
class Ticker final : public RefCounted<vst3::Linux::ITimerHandler>
{
public:
  explicit Ticker(vst3::Linux::IRunLoop* loop, int stop_after) : loop(loop), stop_after(stop_after) {}
  void ABI_CALL onTimer() override
  {
    if (++ticks == stop_after) {
      loop->unregisterTimer(this);  // unregistering from inside the callback must be safe
    }
  }
  vst3::Linux::IRunLoop* loop;
  int stop_after;
  int ticks = 0;
};

// Takes one byte per call and appends it; bytes still in the pipe stay readable for a later call.
class PipeReader final : public RefCounted<vst3::Linux::IEventHandler>
{
public:
  void ABI_CALL onFDIsSet(vst3::Linux::FileDescriptor fd) override
  {
    char c;
    // Only a full one-byte read is stored, so end of file (0) or an error (-1) adds nothing.
    if (::read(fd, &c, 1) == 1) {
      received += c;
    }
  }
  std::string received;
};

}  // namespace

TEST(PlugFrame, TimersRunWhenPumpedAndMayUnregisterThemselves)
{
  auto frame = make_ref<PlugFrame>();
  auto loop = query<vst3::Linux::IRunLoop>(static_cast<vst3::IPlugFrame*>(frame.get()));
  ASSERT_TRUE(loop);
  auto ticker = make_ref<Ticker>(loop.get(), 3);
  ASSERT_EQ(loop->registerTimer(ticker.get(), 1), vst3::kResultOk);
  EXPECT_EQ(frame->timer_count(), 1u);
  // With a 1 ms interval, 60 ms leaves ample room for three ticks. A count of exactly 3 afterwards
  // shows that none arrived once the timer was unregistered.
  frame->run_for(std::chrono::milliseconds(60));
  EXPECT_EQ(ticker->ticks, 3);
  EXPECT_EQ(frame->timer_count(), 0u);
  EXPECT_EQ(ticker->ref_count(), 1u);  // the loop let its reference go
  // The timer is already gone, so removing it again is reported as an invalid argument.
  EXPECT_EQ(loop->unregisterTimer(ticker.get()), vst3::kInvalidArgument);
}

TEST(PlugFrame, DescriptorHandlersRunWhenReadable)
{
  auto frame = make_ref<PlugFrame>();
  vst3::Linux::IRunLoop* loop = frame.get();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto reader = make_ref<PipeReader>();
  ASSERT_EQ(loop->registerEventHandler(reader.get(), fds[0]), vst3::kResultOk);
  // With the pipe still empty, pump comes back with 0 and the reader is not called; one written
  // byte turns the next result into 1.
  EXPECT_EQ(frame->pump(), 0);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_EQ(frame->pump(), 1);
  EXPECT_EQ(reader->received, "x");
  // The handler is removed before the descriptors are closed, so the loop is not left watching a
  // closed descriptor.
  EXPECT_EQ(loop->unregisterEventHandler(reader.get()), vst3::kResultOk);
  EXPECT_EQ(frame->event_handler_count(), 0u);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Text, Utf16RoundTripsThroughUtf8)
{
  // The text mixes UTF-8 sequences of one, two, three and four bytes, so each encoded length is
  // converted both ways.
  const std::string text = "Gain \xC2\xB5s \xE2\x86\x92 \xF0\x9F\x8E\x9B";  // µ, →, a non-BMP symbol
  const std::u16string wide = to_utf16(text);
  EXPECT_EQ(wide.size(), 12u);  // ten characters; the last symbol takes two units
  EXPECT_EQ(to_utf8(wide), text);
  vst3::char16 fixed[4];
  // The capacity includes the terminator: 4 units take three letters and a NUL.
  copy_utf16(fixed, 4, "abcdef");
  EXPECT_EQ(std::u16string(fixed), u"abc");
  // A high surrogate with no partner becomes U+FFFD, the bytes EF BF BD, and the x after it is
  // kept.
  EXPECT_EQ(to_utf8(u"\xD800x"), "\xEF\xBF\xBDx");  // unpaired surrogate
  EXPECT_EQ(result_name(vst3::kNoInterface), "kNoInterface");
  EXPECT_EQ(interface_name(vst3::IPlugFrame::iid), "IPlugFrame");
  EXPECT_EQ(parameter_flags_text(vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsBypass),
            "kCanAutomate|kIsBypass");
  // With no flag set the text is "0" and not an empty string.
  EXPECT_EQ(bus_flags_text(0), "0");
}

TEST(Bundle, ResolvesTheLinuxBinaryInsideABundle)
{
  namespace fs = std::filesystem;
  const fs::path root = fs::path(VEXA_BINARY_DIR) / "tests" / "cli" / "bundle_fixture";
  // Leftovers of an interrupted run are cleared first, so the folders below hold just what this
  // test creates.
  fs::remove_all(root);
  const fs::path binary = root / "Thing.vst3" / "Contents" / "x86_64-linux" / "Thing.so";
  fs::create_directories(binary.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // looked up.
  std::ofstream(binary) << "not really a library";

  EXPECT_EQ(resolve_module_binary(root / "Thing.vst3"), binary);
  // A trailing slash leaves the path without a file name, yet the binary's name must still be
  // derived from the bundle's.
  EXPECT_EQ(resolve_module_binary(root / "Thing.vst3/"), binary);
  EXPECT_EQ(resolve_module_binary(binary), binary);
  fs::create_directories(root / "Empty.vst3");
  // A bundle folder without a binary and a path that does not exist are told apart by their
  // messages.
  EXPECT_THAT([&] { resolve_module_binary(root / "Empty.vst3"); },
              testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("no module binary in")));
  EXPECT_THAT([&] { resolve_module_binary(root / "Missing.vst3"); },
              testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("no such module")));
  // Loading the fake binary fails with the loader's reason on one line.
  EXPECT_THAT([&] { Module::load(root / "Thing.vst3"); },
              testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("cannot load")));
  fs::remove_all(root);
}

// The dynamic loader accepts this library, so the failure comes from the later check for the
// module's entry points and reads differently from "cannot load".
TEST(Module, ALibraryWithoutTheEntryPointsIsNotAModule)
{
  // Any shared library of the system will do; the C math library is always there.
  const char* candidates[] = {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6"};
  for (const char* path : candidates) {
    if (!std::filesystem::exists(path)) {
      continue;
    }
    EXPECT_THAT([&] { Module::load(path); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("not a VST3 module")));
    // One library is enough; the skip below is reached only when neither path exists.
    return;
  }
  GTEST_SKIP() << "no libm found";
}
