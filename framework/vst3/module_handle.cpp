/*
 * Keeps one pointer in an atomic; release store and acquire load let threads share it without a
 * lock.
 */
#include "framework/vst3/module_handle.h"

#include <atomic>

namespace Vexa {
namespace {

std::atomic<void*> handle{nullptr};

}  // namespace

void* ModuleHandle() noexcept { return handle.load(std::memory_order_acquire); }

void SetModuleHandle(void* newHandle) noexcept { handle.store(newHandle, std::memory_order_release); }

}  // namespace Vexa
