// The events the host fires: dispatch interfaces whose methods the host calls on advised sinks through
// IDispatch::Invoke(dispid, IID_NULL, lcid, DISPATCH_METHOD), every argument a VT_I4, in reverse order in the
// DISPPARAMS. Their parameter types are described in the host's type library PSINTERFACESLib.
#pragma once
#include "kpl/com/dispatch.h"
#include "kpl/com/unknown.h"

// Fired on a module to its extension sinks.
inline constexpr IID DIID_DPSModuleExtensionEvents = kpl::com::GuidLiteral("{1CBE834C-E251-4DF5-8AD7-83291FC0B219}");
// Fired on a module that has children.
inline constexpr IID DIID_DPSCompositeModuleEvents = kpl::com::GuidLiteral("{002BBC09-27DD-4562-8B8A-C2668F6D5ABD}");
// Fired on a connection object.
inline constexpr IID DIID_DPSConnectionExtensionEvents =
    kpl::com::GuidLiteral("{6A9BD531-8AC0-41A2-A2CB-1E2E029829FA}");
// Fired on a module to the user-interface sinks (definition dialog, safety panel).
inline constexpr IID DIID_DPSModuleUIEvents = kpl::com::GuidLiteral("{4D52FFB1-1CEC-4A22-853A-2B69E8A27C21}");

namespace host::events {

// DPSModuleExtensionEvents.
enum ModuleEvent : DISPID {
  kPreInit = 1,                  // (long 0)
  kPostInit = 2,                 // (long 0)
  kModuleEvent3 = 3,             // ()
  kAcquireTypeDefinition = 4,    // ()
  kModuleEvent5 = 5,             // (long)
  kPostTypeDefinitionChange = 6, // ()
  kPreApply = 7,                 // ()
  kPostApply = 8,                // ()
  kValidate = 9,                 // ()
  kModuleEvent10 = 10,           // (long)
  kNewConnection = 11,           // (long connection index)
  kComponentChanged = 12,        // (long event mask)
  kModuleEvent13 = 13,           // ()
  kModuleEvent14 = 14,           // (long)
};

// DPSCompositeModuleEvents.
enum CompositeEvent : DISPID {
  kChildComponentChanged = 1,  // (long child UId, long event mask)
};

// DPSConnectionExtensionEvents.
enum ConnectionEvent : DISPID {
  kInputTagInit = 1,   // (long connection index, long 0)
  kOutputTagInit = 2,  // (long connection index, long 0)
};

// Module user-interface events.
enum UIEvent : DISPID {
  kUIDirtyStateChanged = 1,
  kUIFlush = 2,
  kUIDataChanged = 3,
  kUIModuleDefinitionChanged = 4,
  kUIReverted = 5,
  kUIModuleStatusChanged = 6,
  kUIModuleDeleted = 7,
  kUISaved = 8,
  kUITessarStateChanged = 9,  // (long controller mode)
};

// Masks of the component-changed events.
inline constexpr LONG kChildAdded = 0x10;
inline constexpr LONG kChildRemoved = 0x20;
inline constexpr LONG kChangedByHost = 0x200000;
inline constexpr LONG kStoredDataChanged = 0x2000000;

}  // namespace host::events
