/*
 * Carries the plug-in object through its life with the host: initialize keeps the host's context,
 * terminate gives it back, and the state calls wrap the host's stream for the plug-in. Calls that
 * reach the plug-in run inside Guarded and turn its HostResult into a tresult. Views register in a
 * list of bare pointers, guarded by viewsMutex.
 */
#include "framework/vst3/instance.h"

#include "framework/vst3/abi_guard.h"
#include "framework/vst3/host_byte_stream.h"
#include "framework/vst3/view.h"
#include "framework/vst3/vst3_convert.h"

#include <algorithm>
#include <utility>

namespace Vexa {

// The members bind to *plug, not to the parameter, which is null once moved from.
PluginInstance::PluginInstance(std::unique_ptr<IPlugVST3> plugin)
  : plug(std::move(plugin)),
    processing(*plug),
    editSink(*this)
{}

PluginInstance::~PluginInstance()
{
  // Members are destroyed in reverse order, editSink before plug, so the plug-in must let go of
  // the sink first.
  plug->SetHostEditSink(nullptr);
  if (hostContext != nullptr) {
    hostContext->release();
  }
}

// ---- FUnknown

void* PluginInstance::ExtraInterface(const char* id) noexcept
{
  return vst3::uid_equal(id, vst3::IPluginBase::iid) ? static_cast<vst3::IComponent*>(this) : nullptr;
}

// ---- IPluginBase

vst3::tresult PluginInstance::initialize(vst3::FUnknown* context)
{
  return Guarded([&] {
    const HostResult result = plug->Initialize(context != nullptr);
    if (result == HostResult::Ok && context != nullptr) {
      // The new reference comes before the old one is dropped, so a repeated initialize with the
      // same context cannot destroy it in between.
      context->addRef();
      if (hostContext != nullptr) {
        hostContext->release();
      }
      hostContext = context;
    }
    return ToResult(result);
  });
}

vst3::tresult PluginInstance::terminate()
{
  return Guarded([&] {
    {
      // This scope frees the lock before Terminate, so a view call made from there would not
      // deadlock.
      std::lock_guard<std::mutex> guard(viewsMutex);
      views.clear();  // the views live on until the host releases them
    }
    const HostResult result = plug->Terminate();  // also removes the edit sink
    editSink.SetHandler(nullptr);
    if (hostContext != nullptr) {
      // The member is cleared as well, so neither a second terminate nor the destructor releases
      // the context again.
      std::exchange(hostContext, nullptr)->release();
    }
    return ToResult(result);
  });
}

// ---- the view list

void PluginInstance::AddView(EditorView* view)
{
  std::lock_guard<std::mutex> guard(viewsMutex);
  views.push_back(view);
}

void PluginInstance::RemoveView(EditorView* view)
{
  std::lock_guard<std::mutex> guard(viewsMutex);
  // Finds nothing, harmlessly, for a view that terminate has already dropped from the list.
  views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

vst3::IPlugView* PluginInstance::AcquireFirstView()
{
  // RemoveView needs this lock too, so a listed view cannot finish its removal while TryAddRef
  // reads its count.
  std::lock_guard<std::mutex> guard(viewsMutex);
  // A view whose last reference has just gone is still listed until its destructor
  // removes it; it is skipped.
  for (EditorView* view : views) {
    if (view->TryAddRef()) {
      return view;
    }
  }
  return nullptr;
}

std::size_t PluginInstance::ViewCount() const
{
  std::lock_guard<std::mutex> guard(viewsMutex);
  return views.size();
}

// ---- state, shared by the component and the controller

vst3::tresult PluginInstance::ReadStateFrom(vst3::IBStream* state)
{
  if (state == nullptr) {
    return vst3::kInvalidArgument;
  }
  HostByteStream stream(*state);
  return ToResult(plug->ReadState(stream));
}

vst3::tresult PluginInstance::setState(vst3::IBStream* state)
{
  return Guarded([&] { return ReadStateFrom(state); });
}

vst3::tresult PluginInstance::getState(vst3::IBStream* state)
{
  return Guarded([&] {
    if (state == nullptr) {
      return vst3::kInvalidArgument;
    }
    HostByteStream stream(*state);
    return ToResult(plug->WriteState(stream));
  });
}

vst3::tresult PluginInstance::setComponentState(vst3::IBStream* state)
{
  return Guarded([&] { return ReadStateFrom(state); });
}

}  // namespace Vexa
