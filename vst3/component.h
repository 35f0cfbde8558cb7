#pragma once

// The component (processor side) and its buses: IPluginBase, IComponent, BusInfo,
// RoutingInfo and the bus enums.

#include "vst3/base.h"

#include <cstddef>

namespace Vexa::vst3 {

struct IBStream;

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

/// What a component tells about one of its buses.
struct BusInfo
{
  enum BusFlags : uint32 {
    kDefaultActive = 1,
    kIsControlVoltage = 2,
  };

  int32 mediaType;     // MediaTypes
  int32 direction;     // BusDirections
  int32 channelCount;  // audio: channels; event: channels of events
  String128 name;
  int32 busType;  // BusTypes
  uint32 flags;   // BusFlags bits
};
static_assert(sizeof(BusInfo) == 276);
static_assert(offsetof(BusInfo, channelCount) == 8);
static_assert(offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);

/// One end of an input-to-output routing question.
struct RoutingInfo
{
  int32 mediaType;
  int32 busIndex;
  int32 channel;  // -1 = all channels
};
static_assert(sizeof(RoutingInfo) == 12);
static_assert(offsetof(RoutingInfo, busIndex) == 4);
static_assert(offsetof(RoutingInfo, channel) == 8);

/// Life cycle shared by components and controllers.
struct IPluginBase : FUnknown
{
  static constexpr TUID iid = make_tuid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

  /// Called once after creation with the host context (IHostApplication). If it fails
  /// the host releases the object without calling terminate. [main thread]
  virtual tresult ABI_CALL initialize(FUnknown* context) = 0;
  /// Called before the last release; drops everything initialize made. [main thread]
  virtual tresult ABI_CALL terminate() = 0;
};
static_assert(sizeof(IPluginBase) == sizeof(void*));

/// The processing component: buses, activation and the processor state.
struct IComponent : IPluginBase
{
  static constexpr TUID iid = make_tuid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

  /// Writes the class id of the separate controller into 16 bytes at `cid`;
  /// kNotImplemented / kResultFalse when there is none. [main thread]
  virtual tresult ABI_CALL getControllerClassId(char* cid) = 0;
  /// IoModes; called before initialize is finished, if at all. [main thread]
  virtual tresult ABI_CALL setIoMode(IoMode mode) = 0;
  /// Number of buses of this media type and direction. [main thread]
  virtual int32 ABI_CALL getBusCount(MediaType type, BusDirection dir) = 0;
  /// Fills `bus` for bus `index`; kInvalidArgument / kResultFalse when it does not exist. [main thread]
  virtual tresult ABI_CALL getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) = 0;
  /// Which output `in` is routed to. [main thread]
  virtual tresult ABI_CALL getRoutingInfo(RoutingInfo* in, RoutingInfo* out) = 0;
  /// Activates or deactivates one bus; only while the component is inactive. [main thread]
  virtual tresult ABI_CALL activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  /// Switches the component on or off; processing setup happens while it is off. [main thread]
  virtual tresult ABI_CALL setActive(TBool state) = 0;
  /// Loads the processor state from the stream. [main thread]
  virtual tresult ABI_CALL setState(IBStream* state) = 0;
  /// Writes the processor state to the stream. [main thread]
  virtual tresult ABI_CALL getState(IBStream* state) = 0;
};
static_assert(sizeof(IComponent) == sizeof(void*));

}  // namespace Vexa::vst3
