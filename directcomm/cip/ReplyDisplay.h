// The decoded view of replies in the packet log: after the hex of a reply, its data as the service it answers
// shows it (attribute values, instance lists, data tables, file and directory answers, the entries of
// Multiple Service Packets). The display is chosen by the layer's internal service code; the displays of
// individual services belong to the attribute library and are dispatched from here. Everything goes to the
// trace output under the log file lock; nothing changes a reply. Replies and requests are outside input:
// every offset, count and length in them is checked against the bytes present before use.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// An address argument that suppresses the display of a reply (or, with a reply packet, asks for the wrapped
// block of a High Integrity Single Packet only).
inline constexpr DWORD kNoReplyDisplay = 0xFFFFFFFF;
// An attribute argument that names no attribute.
inline constexpr WORD kNoAttribute = 0xFFFF;
// The longest pause of a Reset display, in hundredths of a second; a longer wait delay is traced and cut.
inline constexpr DWORD kLongestResetPause = 6000;

// One reply of a request to (class, instance); `address` is shown with raw data (0 when none).
void cm_DisplayServiceReply(WORD classId, WORD instance, WORD attribute, DWORD address, const BYTE* reply,
                            size_t replyLength);
// A received packet whose request is known, so that request-dependent displays can show the request too.
void cm_DisplayReplyPacket(WORD classId, WORD instance, WORD attribute, DWORD address, const BYTE* reply,
                           size_t replyLength, const BYTE* request, size_t requestLength);

// The data of a Multiple Service Packet reply (from its count on); with the request each embedded reply is
// shown beside its embedded request, without it a summary of the packet. A first 16-bit value of 0xFFFF marks
// the layer's 32-bit joined form, shown by cm_DisplayMultipleService32.
void cm_DisplayMultipleService16(const BYTE* replyData, size_t length, const BYTE* request, size_t requestLength);
void cm_DisplayMultipleService32(const BYTE* replyData, size_t length, const BYTE* request, size_t requestLength);
// One embedded reply of a Multiple Service Packet with its embedded request, numbered from 1.
void cm_DisplayEmbeddedReply(int number, size_t offset, const BYTE* reply, size_t replyLength, const BYTE* request,
                             size_t requestLength);

// The raw data of a data table, memory or similar read: elements of the type word's base type, long runs of
// one value suppressed. A non-zero address is shown at each line and grows by 4 per element.
void cm_DisplayRawData(WORD classId, DWORD address, WORD typeWord, const BYTE* data, size_t length);
// The reply of Get Instances List, in columns sized by the largest value.
void cm_DisplayInstanceList(const DWORD* values, size_t count);
// The reply of Create: the instance number and, when present and not 0, the two addresses.
void cm_DisplayCreateReply(const BYTE* data, size_t length);
// The reply of Get Rung Information: its number, rung and offset and up to three class/instance entries.
void cm_DisplayRungInformation(const BYTE* data, size_t length);

// Runs the pause a Reset display asked for, once the calling thread holds the log file lock no more; a
// caller that holds the lock around a display calls it after leaving the lock. Nothing when no pause waits.
void cm_RunPendingDisplayPause();
