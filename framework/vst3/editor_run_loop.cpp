/*
 * Lets the host's run loop drive an editor window through one counted Client, which serves as both
 * timer and descriptor handler. Connect finds the loop, registers the client and keeps a reference
 * to each; Disconnect undoes this. Because the host may hold the Client longer than the connection
 * lasts, its callbacks test a window pointer that Forget clears.
 */
#include "framework/vst3/editor_run_loop.h"

#include "framework/vst3/module_object.h"

#include <utility>

namespace Vexa {

// The timer and descriptor handler the run loop calls; forwards to the window while one
// is set.
class EditorRunLoop::Client final : public ModuleObject<vst3::Linux::ITimerHandler, vst3::Linux::IEventHandler>
{
public:
  explicit Client(gui::PlatformWindow& w) : window(&w) {}

  void Forget() { window = nullptr; }

  void ABI_CALL onTimer() override
  {
    if (window != nullptr) {
      window->Tick();
    }
  }
  void ABI_CALL onFDIsSet(vst3::Linux::FileDescriptor) override
  {
    if (window != nullptr) {
      window->HandleEvents();
    }
  }

private:
  // Private, so outside code can't delete a Client or put one on the stack; its life ends through
  // release.
  ~Client() override = default;

  gui::PlatformWindow* window;  // null once disconnected; UI thread only
};

bool EditorRunLoop::Connect(vst3::IPlugFrame* frame, gui::PlatformWindow& window, vst3::uint64 periodMs)
{
  if (loop != nullptr || frame == nullptr) {
    return false;
  }
  void* found = nullptr;
  if (frame->queryInterface(vst3::Linux::IRunLoop::iid, &found) != vst3::kResultOk || found == nullptr) {
    return false;
  }
  auto* runLoop = static_cast<vst3::Linux::IRunLoop*>(found);
  auto* newClient = new Client(window);
  // No member is set yet, so a refusal is undone by dropping these two local references.
  if (runLoop->registerTimer(newClient, periodMs) != vst3::kResultOk) {
    newClient->Forget();
    newClient->release();
    runLoop->release();
    return false;
  }
  const int fd = window.EventFd();
  // A negative descriptor is never registered. The outcome is remembered so that Disconnect
  // unregisters only what the loop accepted.
  fdRegistered = fd >= 0 && runLoop->registerEventHandler(newClient, fd) == vst3::kResultOk;
  loop = runLoop;
  client = newClient;
  return true;
}

void EditorRunLoop::Disconnect()
{
  if (loop == nullptr) {
    return;
  }
  if (fdRegistered) {
    loop->unregisterEventHandler(client);
  }
  // Our own reference is still held here, which keeps the client alive through both unregister
  // calls.
  loop->unregisterTimer(client);
  Client* old = std::exchange(client, nullptr);
  old->Forget();  // the host may still hold references of its own
  old->release();
  fdRegistered = false;
  std::exchange(loop, nullptr)->release();
}

}  // namespace Vexa
