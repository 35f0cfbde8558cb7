#pragma once

// The controller side and the host objects it talks to: the edit controller, parameter
// information, the component handler and its context menu, units and programs,
// messages between processor and controller, the host application and a few optional
// queries a host makes.

#include "vst3/base.h"
#include "vst3/component.h"

#include <cstddef>

namespace Vexa::vst3 {

struct IBStream;
struct IPlugView;

/// What a controller tells about one parameter.
struct ParameterInfo
{
  enum ParameterFlags : int32 {
    kNoFlags = 0,
    kCanAutomate = 1,
    kIsReadOnly = 2,
    kIsWrapAround = 4,
    kIsList = 8,
    kIsHidden = 0x10,
    kIsProgramChange = 0x8000,
    kIsBypass = 0x10000,
  };

  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32 stepCount;                    // 0 continuous, 1 toggle, n: n + 1 states
  ParamValue defaultNormalizedValue;  // [0, 1]
  UnitID unitId;
  int32 flags;  // ParameterFlags bits
};
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4);
static_assert(offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788);

enum KnobModes : int32 { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

/// Flags of IComponentHandler::restartComponent.
enum RestartFlags : int32 {
  kReloadComponent = 1,
  kIoChanged = 2,
  kParamValuesChanged = 4,
  kLatencyChanged = 8,
  kParamTitlesChanged = 0x10,
  kMidiCCAssignmentChanged = 0x20,
  kNoteExpressionChanged = 0x40,
  kIoTitlesChanged = 0x80,
  kPrefetchableSupportChanged = 0x100,
  kRoutingInfoChanged = 0x200,
  kKeyswitchChanged = 0x400,
  kParamIDMappingChanged = 0x800,
};

/// The host's side of parameter editing. A controller reports user edits as
/// beginEdit, performEdit..., endEdit.
struct IComponentHandler : FUnknown
{
  static constexpr TUID iid = make_tuid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

  /// A user edit of parameter `id` starts. [main thread]
  virtual tresult ABI_CALL beginEdit(ParamID id) = 0;
  /// The edited parameter now has normalised `value`; the host passes it to the processor. [main thread]
  virtual tresult ABI_CALL performEdit(ParamID id, ParamValue value) = 0;
  /// The user edit of `id` ends. [main thread]
  virtual tresult ABI_CALL endEdit(ParamID id) = 0;
  /// Asks the host to reload what RestartFlags names. [main thread]
  virtual tresult ABI_CALL restartComponent(int32 flags) = 0;
};
static_assert(sizeof(IComponentHandler) == sizeof(void*));

struct IComponentHandler2 : FUnknown
{
  static constexpr TUID iid = make_tuid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);

  /// The plug-in's state differs from the saved one. [main thread]
  virtual tresult ABI_CALL setDirty(TBool state) = 0;
  /// Asks the host to open the editor `name` (usually "editor"). [main thread]
  virtual tresult ABI_CALL requestOpenEditor(FIDString name) = 0;
  /// Edits until finishGroupEdit form one undo step. [main thread]
  virtual tresult ABI_CALL startGroupEdit() = 0;
  /// [main thread]
  virtual tresult ABI_CALL finishGroupEdit() = 0;
};
static_assert(sizeof(IComponentHandler2) == sizeof(void*));

/// One entry of a context menu.
struct IContextMenuItem
{
  enum Flags : int32 {
    kIsSeparator = 1,
    kIsDisabled = 2,
    kIsChecked = 4,
    kIsGroupStart = 8 | kIsDisabled,
    kIsGroupEnd = 16 | kIsSeparator,
  };

  String128 name;
  int32 tag;    // handed to IContextMenuTarget::executeMenuItem
  int32 flags;  // Flags bits
};
static_assert(sizeof(IContextMenuItem) == 264);
static_assert(offsetof(IContextMenuItem, tag) == 256);
static_assert(offsetof(IContextMenuItem, flags) == 260);

/// Whoever acts on a chosen menu item (the plug-in for its own items).
struct IContextMenuTarget : FUnknown
{
  static constexpr TUID iid = make_tuid(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D);

  /// The item with `tag` was chosen. [main thread]
  virtual tresult ABI_CALL executeMenuItem(int32 tag) = 0;
};
static_assert(sizeof(IContextMenuTarget) == sizeof(void*));

/// A host context menu, usually prefilled with the host's items for one parameter.
struct IContextMenu : FUnknown
{
  static constexpr TUID iid = make_tuid(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D);

  /// [main thread]
  virtual int32 ABI_CALL getItemCount() = 0;
  /// Copies item `index` and its target (not add-ref'ed; may be null). [main thread]
  virtual tresult ABI_CALL getItem(int32 index, IContextMenuItem* item, IContextMenuTarget** target) = 0;
  /// Appends a copy of `*item`; the menu keeps a reference on `target`. [main thread]
  virtual tresult ABI_CALL addItem(const IContextMenuItem* item, IContextMenuTarget* target) = 0;
  /// Removes the item with the same tag and target. [main thread]
  virtual tresult ABI_CALL removeItem(const IContextMenuItem* item, IContextMenuTarget* target) = 0;
  /// Shows the menu at view coordinates (x, y); may return before a choice is made. [main thread]
  virtual tresult ABI_CALL popup(UCoord x, UCoord y) = 0;
};
static_assert(sizeof(IContextMenu) == sizeof(void*));

struct IComponentHandler3 : FUnknown
{
  static constexpr TUID iid = make_tuid(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);

  /// A new menu (reference count 1) for `view`, prefilled for parameter `*paramId`
  /// when `paramId` is not null; null when the host has none. [main thread]
  virtual IContextMenu* ABI_CALL createContextMenu(IPlugView* view, const ParamID* paramId) = 0;
};
static_assert(sizeof(IComponentHandler3) == sizeof(void*));

/// The controller: parameters, their texts, the controller state and the editor.
struct IEditController : IPluginBase
{
  static constexpr TUID iid = make_tuid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

  /// Receives the processor's state (the bytes of IComponent::getState) to mirror its
  /// parameters. [main thread]
  virtual tresult ABI_CALL setComponentState(IBStream* state) = 0;
  /// Loads the controller's own state. [main thread]
  virtual tresult ABI_CALL setState(IBStream* state) = 0;
  /// Writes the controller's own state. [main thread]
  virtual tresult ABI_CALL getState(IBStream* state) = 0;
  /// [main thread]
  virtual int32 ABI_CALL getParameterCount() = 0;
  /// Information of parameter `index` (0 .. count-1). [main thread]
  virtual tresult ABI_CALL getParameterInfo(int32 index, ParameterInfo* info) = 0;
  /// Display text of normalised `value` for parameter `id` into 128 UTF-16 units. [main thread]
  virtual tresult ABI_CALL getParamStringByValue(ParamID id, ParamValue value, char16* text) = 0;
  /// Normalised value of a display text; kResultFalse when the text does not parse. [main thread]
  virtual tresult ABI_CALL getParamValueByString(ParamID id, char16* text, ParamValue* value) = 0;
  /// Normalised [0, 1] to the parameter's plain units. [main thread]
  virtual ParamValue ABI_CALL normalizedParamToPlain(ParamID id, ParamValue value) = 0;
  /// Plain units to normalised [0, 1]. [main thread]
  virtual ParamValue ABI_CALL plainParamToNormalized(ParamID id, ParamValue plain) = 0;
  /// Current normalised value. [main thread]
  virtual ParamValue ABI_CALL getParamNormalized(ParamID id) = 0;
  /// Sets the controller's normalised value (the host has sent it to the processor). [main thread]
  virtual tresult ABI_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
  /// The host's handler for edits; null detaches it. The controller keeps a reference. [main thread]
  virtual tresult ABI_CALL setComponentHandler(IComponentHandler* handler) = 0;
  /// A new view (reference count 1) for `name` ("editor"), or null. [main thread]
  virtual IPlugView* ABI_CALL createView(FIDString name) = 0;
};
static_assert(sizeof(IEditController) == sizeof(void*));

struct IEditController2 : FUnknown
{
  static constexpr TUID iid = make_tuid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);

  /// KnobModes. [main thread]
  virtual tresult ABI_CALL setKnobMode(int32 mode) = 0;
  /// Opens the help; with `onlyCheck` only tells whether there is one. [main thread]
  virtual tresult ABI_CALL openHelp(TBool onlyCheck) = 0;
  /// Opens the about box; with `onlyCheck` only tells whether there is one. [main thread]
  virtual tresult ABI_CALL openAboutBox(TBool onlyCheck) = 0;
};
static_assert(sizeof(IEditController2) == sizeof(void*));

inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;

/// One unit (group of parameters).
struct UnitInfo
{
  UnitID id;            // kRootUnitId for the root
  UnitID parentUnitId;  // kNoParentUnitId for the root
  String128 name;
  ProgramListID programListId;  // kNoProgramListId when none
};
static_assert(sizeof(UnitInfo) == 268);
static_assert(offsetof(UnitInfo, name) == 8);
static_assert(offsetof(UnitInfo, programListId) == 264);

struct ProgramListInfo
{
  ProgramListID id;
  String128 name;
  int32 programCount;
};
static_assert(sizeof(ProgramListInfo) == 264);
static_assert(offsetof(ProgramListInfo, name) == 4);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

/// Units and program lists of a controller.
struct IUnitInfo : FUnknown
{
  static constexpr TUID iid = make_tuid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

  /// [main thread]
  virtual int32 ABI_CALL getUnitCount() = 0;
  /// [main thread]
  virtual tresult ABI_CALL getUnitInfo(int32 index, UnitInfo* info) = 0;
  /// [main thread]
  virtual int32 ABI_CALL getProgramListCount() = 0;
  /// [main thread]
  virtual tresult ABI_CALL getProgramListInfo(int32 index, ProgramListInfo* info) = 0;
  /// Name of program `index` of list `listId` into 128 UTF-16 units. [main thread]
  virtual tresult ABI_CALL getProgramName(ProgramListID listId, int32 index, char16* name) = 0;
  /// Attribute `attributeId` of a program into 128 UTF-16 units. [main thread]
  virtual tresult ABI_CALL getProgramInfo(ProgramListID listId, int32 index, CString attributeId, char16* value) = 0;
  /// kResultTrue when the program has pitch names. [main thread]
  virtual tresult ABI_CALL hasProgramPitchNames(ProgramListID listId, int32 index) = 0;
  /// [main thread]
  virtual tresult ABI_CALL getProgramPitchName(ProgramListID listId, int32 index, int16 pitch, char16* name) = 0;
  /// [main thread]
  virtual UnitID ABI_CALL getSelectedUnit() = 0;
  /// [main thread]
  virtual tresult ABI_CALL selectUnit(UnitID id) = 0;
  /// [main thread]
  virtual tresult ABI_CALL getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                        UnitID* unitId) = 0;
  /// Loads program data of a list or unit from the stream. [main thread]
  virtual tresult ABI_CALL setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};
static_assert(sizeof(IUnitInfo) == sizeof(void*));

/// Typed attributes of a message, keyed by ASCII ids.
struct IAttributeList : FUnknown
{
  static constexpr TUID iid = make_tuid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
  using AttrID = const char*;

  /// [any thread]
  virtual tresult ABI_CALL setInt(AttrID id, int64 value) = 0;
  /// kResultFalse when missing or of another type. [any thread]
  virtual tresult ABI_CALL getInt(AttrID id, int64* value) = 0;
  /// [any thread]
  virtual tresult ABI_CALL setFloat(AttrID id, double value) = 0;
  /// [any thread]
  virtual tresult ABI_CALL getFloat(AttrID id, double* value) = 0;
  /// Copies the NUL-terminated UTF-16 string. [any thread]
  virtual tresult ABI_CALL setString(AttrID id, const char16* string) = 0;
  /// Copies at most sizeInBytes bytes (NUL-terminated) into `string`. [any thread]
  virtual tresult ABI_CALL getString(AttrID id, char16* string, uint32 sizeInBytes) = 0;
  /// Copies `size` bytes. [any thread]
  virtual tresult ABI_CALL setBinary(AttrID id, const void* data, uint32 size) = 0;
  /// Points `*data` at the list's copy, valid while the list lives unchanged. [any thread]
  virtual tresult ABI_CALL getBinary(AttrID id, const void** data, uint32* size) = 0;
};
static_assert(sizeof(IAttributeList) == sizeof(void*));

/// A message between processor and controller, made by IHostApplication::createInstance.
struct IMessage : FUnknown
{
  static constexpr TUID iid = make_tuid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);

  /// [any thread]
  virtual FIDString ABI_CALL getMessageID() = 0;
  /// Copies the id. [any thread]
  virtual void ABI_CALL setMessageID(FIDString id) = 0;
  /// The message's attribute list, owned by the message. [any thread]
  virtual IAttributeList* ABI_CALL getAttributes() = 0;
};
static_assert(sizeof(IMessage) == sizeof(void*));

/// Link between a separate processor and controller; the host connects both ways.
struct IConnectionPoint : FUnknown
{
  static constexpr TUID iid = make_tuid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

  /// Remembers the other side. [main thread]
  virtual tresult ABI_CALL connect(IConnectionPoint* other) = 0;
  /// Forgets the other side. [main thread]
  virtual tresult ABI_CALL disconnect(IConnectionPoint* other) = 0;
  /// A message from the other side. [main thread]
  virtual tresult ABI_CALL notify(IMessage* message) = 0;
};
static_assert(sizeof(IConnectionPoint) == sizeof(void*));

/// The host context handed to initialize.
struct IHostApplication : FUnknown
{
  static constexpr TUID iid = make_tuid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

  /// Host name into 128 UTF-16 units. [main thread]
  virtual tresult ABI_CALL getName(char16* name) = 0;
  /// A new host object of class `cid` (IMessage, IAttributeList) as interface `id`. [any thread]
  virtual tresult ABI_CALL createInstance(const char* cid, const char* id, void** obj) = 0;
};
static_assert(sizeof(IHostApplication) == sizeof(void*));

/// Lets a plug-in ask which of its interfaces the host uses.
struct IPlugInterfaceSupport : FUnknown
{
  static constexpr TUID iid = make_tuid(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);

  /// kResultTrue when the host uses the interface `id` (16 bytes). [main thread]
  virtual tresult ABI_CALL isPlugInterfaceSupported(const char* id) = 0;
};
static_assert(sizeof(IPlugInterfaceSupport) == sizeof(void*));

/// Optional MIDI controller to parameter mapping.
struct IMidiMapping : FUnknown
{
  static constexpr TUID iid = make_tuid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

  /// kResultTrue and `*id` when controller `midiControllerNumber` maps to a parameter. [main thread]
  virtual tresult ABI_CALL getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                       ParamID* id) = 0;
};
static_assert(sizeof(IMidiMapping) == sizeof(void*));

/// Optional: which ProcessContext fields the processor reads. Asked once, between
/// initialize and setActive.
struct IProcessContextRequirements : FUnknown
{
  static constexpr TUID iid = make_tuid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

  /// Bit mask of needed context fields; 0 = none. [main thread]
  virtual uint32 ABI_CALL getProcessContextRequirements() = 0;
};
static_assert(sizeof(IProcessContextRequirements) == sizeof(void*));

}  // namespace Vexa::vst3
