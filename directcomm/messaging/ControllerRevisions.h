// What the start of a packet server decides from a controller's answers: the hardware revision in a raw
// Get Attribute List reply of the Identity object, whether the controller has the new file manager system, and
// whether the class revision table may be reloaded now.
#pragma once
#include <string>

#include "kpl/base/types.h"
#include "messaging/PacketServer.h"

// The largest raw reply the hardware revision walk looks at.
inline constexpr size_t kHardwareReplyWalkMax = 128;

struct TzHardwareRevision {
  BYTE major = 1;
  BYTE minor = 1;
  DWORD subMinor = 1;
};

// Walks the reply data (16-bit count, then per attribute its number, status byte, size byte, that many 16-bit
// words of additional status and, with status 0, the value) for attributes 101 (major, minor) and 102
// (sub-minor); only the first 128 bytes are read and nothing past the reply. True when both were found.
bool ReadHardwareRevisionReply(const BYTE* data, size_t length, TzHardwareRevision* out);

// The new file manager system for the effective revision of the file manager class: above 3 yes, 3 by the
// controller's firmware (with the text naming it), otherwise no.
bool DecideNewFileSystem(WORD fileManagerRevision, const TzDeviceIdentity& identity, DWORD subMinor,
                         std::string* firmwareText);

// Whether the class revision table was checked against a controller (process-wide, like the table).
void MarkRevisionTableLoaded(bool loaded);
bool IsRevisionTableLoaded();

// The class registry and templates are rebuilt only while no other packet server communicates.
LONG CommunicatingPacketServers();
bool MayReloadRevisionTable(const TzASAPacketServer& self);
