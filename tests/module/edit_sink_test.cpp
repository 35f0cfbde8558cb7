// The instance's link to the host's component handler, driven directly on an instance
// built in the test: edits from the editor side, the context menu, and releases.

#include "framework/vst3/instance.h"
#include "framework/vst3/view.h"
#include "hosting/component_handler.h"
#include "hosting/host_application.h"
#include "plugin/vexa_tintrel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace Vexa::test {
namespace {

using hosting::HandlerCall;
using Kind = HandlerCall::Kind;

// A handler with the first interface only: no context menus.
class PlainHandler final : public hosting::RefCounted<vst3::IComponentHandler>
{
public:
  vst3::tresult ABI_CALL beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
  vst3::tresult ABI_CALL performEdit(vst3::ParamID, vst3::ParamValue) override { return vst3::kResultOk; }
  vst3::tresult ABI_CALL endEdit(vst3::ParamID) override { return vst3::kResultOk; }
  vst3::tresult ABI_CALL restartComponent(vst3::int32) override { return vst3::kResultOk; }
};

// Records which view a menu was made for.
class MenuHandler final : public hosting::RefCounted<vst3::IComponentHandler, vst3::IComponentHandler3>
{
public:
  vst3::tresult ABI_CALL beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
  vst3::tresult ABI_CALL performEdit(vst3::ParamID, vst3::ParamValue) override { return vst3::kResultOk; }
  vst3::tresult ABI_CALL endEdit(vst3::ParamID) override { return vst3::kResultOk; }
  vst3::tresult ABI_CALL restartComponent(vst3::int32) override { return vst3::kResultOk; }
  vst3::IContextMenu* ABI_CALL createContextMenu(vst3::IPlugView* view, const vst3::ParamID* id) override
  {
    // The view and parameter are recorded before giveMenu is looked at, so a refused request
    // overwrites them too. A null id is stored as kNoParamId.
    menuView = view;
    menuParam = id ? *id : vst3::kNoParamId;
    if (!giveMenu) {
      return nullptr;
    }
    menu = hosting::make_ref<hosting::ContextMenu>();
    // The menu member keeps one reference and the detached copy passes a second to the caller, who
    // must release it. The context menu test checks this by expecting a count of 1 afterwards.
    return hosting::Ptr<hosting::ContextMenu>(menu).detach();
  }

  bool giveMenu = true;
  // A bare pointer kept for comparison. It holds no reference, so it must not be dereferenced once
  // the view may be gone.
  vst3::IPlugView* menuView = nullptr;
  vst3::ParamID menuParam = vst3::kNoParamId;
  hosting::Ptr<hosting::ContextMenu> menu;
};

// Gives each test an initialised instance with no handler set. A test that calls terminate()
// itself initialises the instance again before it ends, so that the terminate() in the destructor
// has a matching call.
class ModuleEditSink : public ::testing::Test
{
protected:
  ModuleEditSink() : instance(new PluginInstance(std::make_unique<VexaTintrel>()))
  {
    host = hosting::make_ref<hosting::HostApplication>();
    // EXPECT, since GoogleTest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(instance->initialize(static_cast<vst3::IHostApplication*>(host.get())), vst3::kResultOk);
  }
  ~ModuleEditSink() override
  {
    // Terminate comes before the release of the fixture's own reference. The host member is
    // destroyed after this body, so the host is still alive during both calls.
    instance->terminate();
    instance->release();
  }

  hosting::Ptr<hosting::HostApplication> host;
  PluginInstance* instance;
};

TEST_F(ModuleEditSink, EditorEditsReachTheHandler)
{
  auto handler = hosting::make_ref<hosting::ComponentHandler>();
  ASSERT_EQ(instance->setComponentHandler(handler.get()), vst3::kResultOk);
  // Setting a handler is what gives the plug-in its edit sink; the later tests see it go back to
  // null when the handler is dropped.
  ASSERT_NE(instance->Plug().GetHostEditSink(), nullptr);

  instance->Plug().BeginInformHostOfParamChange(3);
  instance->Plug().SetParameterFromEditor(3, 0.25);
  instance->Plug().EndInformHostOfParamChange(3);
  const auto calls = handler->calls();
  // The size is asserted first because the calls are then indexed in order: begin, perform, end.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, Kind::BeginEdit);
  EXPECT_EQ(calls[0].id, 3u);
  EXPECT_EQ(calls[1].kind, Kind::PerformEdit);
  EXPECT_EQ(calls[1].value, 0.25);
  EXPECT_EQ(calls[2].kind, Kind::EndEdit);
  // The edit must also show on the instance's own controller side, not just in the handler's
  // record.
  EXPECT_DOUBLE_EQ(instance->getParamNormalized(3), 0.25);
}

TEST_F(ModuleEditSink, HandlerIsHeldUntilReplacedOrTerminated)
{
  auto first = hosting::make_ref<hosting::ComponentHandler>();
  auto second = hosting::make_ref<hosting::ComponentHandler>();
  ASSERT_EQ(instance->setComponentHandler(first.get()), vst3::kResultOk);
  // One reference is the test's own, so a count above 1 means the instance holds the handler. How
  // many it takes is left open.
  EXPECT_GT(first->ref_count(), 1u);
  ASSERT_EQ(instance->setComponentHandler(first.get()), vst3::kResultOk);  // the same again: no change
  ASSERT_EQ(instance->setComponentHandler(second.get()), vst3::kResultOk);
  // Back to the test's own reference, which also shows that setting the same handler twice left no
  // extra reference behind.
  EXPECT_EQ(first->ref_count(), 1u);
  EXPECT_GT(second->ref_count(), 1u);

  instance->Plug().SetParameterFromEditor(4, 0.5);
  EXPECT_TRUE(first->calls().empty());
  EXPECT_EQ(second->calls(Kind::PerformEdit).size(), 1u);

  // A null handler is a valid request: it releases the current one and removes the edit sink.
  ASSERT_EQ(instance->setComponentHandler(nullptr), vst3::kResultOk);
  EXPECT_EQ(second->ref_count(), 1u);
  EXPECT_EQ(instance->Plug().GetHostEditSink(), nullptr);

  ASSERT_EQ(instance->setComponentHandler(second.get()), vst3::kResultOk);
  instance->terminate();
  // Terminate lets the handler go just as setting null does, without the host having to clear it
  // first.
  EXPECT_EQ(second->ref_count(), 1u);
  EXPECT_EQ(instance->Plug().GetHostEditSink(), nullptr);
  EXPECT_EQ(instance->initialize(static_cast<vst3::IHostApplication*>(host.get())), vst3::kResultOk);
}

TEST_F(ModuleEditSink, ContextMenuOpensForTheFirstViewAtTheMouse)
{
  auto handler = hosting::make_ref<MenuHandler>();
  ASSERT_EQ(instance->setComponentHandler(handler.get()), vst3::kResultOk);
  EXPECT_FALSE(instance->Plug().PopupHostContextMenuForParam(2, 10, 20));  // no view open

  vst3::IPlugView* first = instance->createView("editor");
  vst3::IPlugView* second = instance->createView("editor");
  EXPECT_EQ(instance->ViewCount(), 2u);
  EXPECT_TRUE(instance->Plug().PopupHostContextMenuForParam(2, 10, 20));
  EXPECT_EQ(handler->menuView, first);
  EXPECT_EQ(handler->menuParam, 2u);
  ASSERT_TRUE(handler->menu);
  EXPECT_EQ(handler->menu->popups(), 1);
  EXPECT_EQ(handler->menu->popup_x(), 10);
  EXPECT_EQ(handler->menu->popup_y(), 20);
  EXPECT_EQ(handler->menu->ref_count(), 1u);  // the instance let its menu go

  // Releasing a view takes it off the instance's list, so the second view is now the first one
  // open and the next menu is made for it.
  first->release();
  EXPECT_TRUE(instance->Plug().PopupHostContextMenuForParam(7, 1, 1));
  EXPECT_EQ(handler->menuView, second);

  handler->giveMenu = false;
  // A view is open and the handler has the menu interface, but it returned null, so the call must
  // report that no menu was shown.
  EXPECT_FALSE(instance->Plug().PopupHostContextMenuForParam(7, 1, 1));
  second->release();
  EXPECT_EQ(instance->ViewCount(), 0u);
}

TEST_F(ModuleEditSink, NoMenuWithoutTheThirdHandlerInterface)
{
  auto handler = hosting::make_ref<PlainHandler>();
  ASSERT_EQ(instance->setComponentHandler(handler.get()), vst3::kResultOk);
  // With a view open, the missing interface is the one reason left for the refusal below.
  vst3::IPlugView* view = instance->createView("editor");
  EXPECT_FALSE(instance->Plug().PopupHostContextMenuForParam(2, 0, 0));
  view->release();
}

TEST_F(ModuleEditSink, TerminateEmptiesTheViewListWhileViewsLive)
{
  vst3::IPlugView* view = instance->createView("editor");
  EXPECT_EQ(instance->ViewCount(), 1u);
  instance->terminate();
  EXPECT_EQ(instance->ViewCount(), 0u);
  // The test held the last reference. The view outlived the instance's list, so its destruction
  // has to work after terminate() has emptied that list.
  EXPECT_EQ(view->release(), 0u);
  EXPECT_EQ(instance->initialize(static_cast<vst3::IHostApplication*>(host.get())), vst3::kResultOk);
}

TEST_F(ModuleEditSink, HostContextIsHeldBetweenInitializeAndTerminate)
{
  EXPECT_GT(host->ref_count(), 1u);
  instance->terminate();
  EXPECT_EQ(host->ref_count(), 1u);
  EXPECT_EQ(instance->initialize(static_cast<vst3::IHostApplication*>(host.get())), vst3::kResultOk);
  // A second initialize() without a terminate() between is refused. The count of 2 below is the
  // test's reference plus the one from the accepted call.
  EXPECT_EQ(instance->initialize(static_cast<vst3::IHostApplication*>(host.get())), vst3::kResultFalse);
  EXPECT_EQ(host->ref_count(), 2u);  // the refused second call keeps no reference
}

}  // namespace
}  // namespace Vexa::test
