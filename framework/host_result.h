#pragma once
// Result of a host-visible call made on the plain framework layer. The VST3 adapters map
// each value to the matching ABI result code; nothing in this layer throws to the host.

namespace Vexa {

enum class HostResult {
  Ok,               // kResultOk / kResultTrue
  False,            // kResultFalse: refused, nothing changed unless the call says otherwise
  NotImplemented,   // kNotImplemented
  NoInterface,      // kNoInterface
  InvalidArgument,  // kInvalidArgument
};

}  // namespace Vexa
