/*
 * Turns CIP status codes into fixed texts by walking constant tables. A general status is looked
 * up by its low byte, except for one combination of status, class and service that has a text of
 * its own. An extended status is looked up under its general status, because general status 0x02
 * gives the lowest words other meanings. The lookups answer pointers to string literals, so
 * nothing is allocated or freed and there is no shared state to guard. as_CopyStatusText is for
 * callers that need the text in a buffer of their own.
 */
#include "cip/StatusTexts.h"

#include <cstring>

#include "cip/CipConstants.h"

namespace {

// One row of a lookup table. General and extended codes share the type, so the code is a WORD
// although general codes fit in a byte.
struct StatusText {
  WORD code;
  // Points to a string literal, which lives as long as the program; callers may keep the pointer
  // but must not free or change it.
  const char* text;
};

// The codes run without a gap from 0x01 to 0x2C, followed by a few single ones up to 0xFF. Success
// (0x00) has no row and would come out as the undefined text, so a caller tests for it first, as
// as_Dump_STSEXT_Errors does.
constexpr StatusText kGeneralStatus[] = {
    {0x01, "Connection Failure"},
    {0x02, "Insufficient Resources"},
    {0x03, "Invalid Value"},
    {0x04, "IOI Segment Error"},
    {0x05, "Destination Unknown"},
    {0x06, "Insufficient Packet Space"},
    {0x07, "Connection Lost"},
    {0x08, "Unimplemented Service"},
    {0x09, "Attribute Value Invalid"},
    {0x0A, "Attribute List Error"},
    {0x0B, "State Already Exists"},
    {0x0C, "Object Mode Conflict"},
    {0x0D, "Object Already Exists"},
    {0x0E, "Attribute Not Settable"},
    {0x0F, "Permission Denied"},
    {0x10, "Device State Conflict"},
    {0x11, "Reply Won't Fit"},
    {0x12, "Fragment Primitive"},
    {0x13, "Insufficient Command Data"},
    {0x14, "Attribute Not Supported"},
    {0x15, "Too Much Data"},
    {0x16, "Object Does Not Exist"},
    {0x17, "Fragmentation Sequence Error"},
    {0x18, "Snapshot Size Too Large"},
    {0x19, "Snapshot Image Corrupted"},
    {0x1A, "Bridge Request Too Large"},
    {0x1B, "Bridge Response Too Large"},
    {0x1C, "Attribute List Shortage"},
    {0x1D, "Attribute List Value Invalid"},
    {0x1E, "Embedded Service Error"},
    {0x1F, "Connection Related Failure"},
    {0x20, "Invalid Parameter"},
    {0x21, "ASA Already Written"},
    {0x22, "Invalid Reply"},
    {0x23, "Buffer Overflow"},
    {0x24, "Message Format Error"},
    {0x25, "Key Segment Error"},
    {0x26, "Invalid IOI Size"},
    {0x27, "Unexpected Attribute in List"},
    {0x28, "Invalid Member ID"},
    {0x29, "Member Not Settable"},
    {0x2A, "Group 2 Only Server Error"},
    {0x2B, "Unknown Modbus Error"},
    {0x2C, "Attribute Not Gettable"},
    {0xD0, "Map Instance Undefined"},
    {0xD1, "Module Not in Run State"},
    {0xE0, "ACD file missing"},
    {0xE1, "End of file reached"},
    {0xFF, "General Error"},
};

// Extended words that mean something else under general status 0x02. They hide the rows with the
// same codes in kExtendedStatus: word 0x0001 is "Out of Instances" under 0x02 but "Too Many Files
// Open" under other statuses.
constexpr StatusText kResourceStatus[] = {
    {0x0000, "Out of Memory"},
    {0x0001, "Out of Instances"},
    {0x0002, "Out of Connections"},
};

// Shared by the general statuses, so a word has one text here whatever status it came with. The
// rows need not be sorted, and 0x031F does stand before 0x031E.
constexpr StatusText kExtendedStatus[] = {
    {0x0000, "IOI Offset Problem"},
    {0x0001, "Too Many Files Open"},
    {0x0002, "Invalid Type Information"},
    {0x0006, "Invalid Use Information"},
    {0x0100, "Connection in Use"},
    {0x0103, "Transport Not Supported"},
    {0x0106, "Ownership Conflict"},
    {0x0107, "Connection Not Found"},
    {0x0108, "Invalid Connection Type"},
    {0x0109, "Invalid Connection Size"},
    {0x0110, "Module Not Configured"},
    {0x0111, "EPR Not Supported"},
    {0x0113, "Too Manny Connections"},
    {0x0114, "Wrong Vendor or Catalog"},
    {0x0115, "Wrong Device Type"},
    {0x0116, "Wrong Major/Minor Revision"},
    {0x0117, "Invalid Connection Point"},
    {0x0118, "Invalid Configuration Format"},
    {0x0119, "Connection Request Failed"},
    {0x011A, "Application Out of Connections"},
    {0x0122, "No Application Resources"},
    {0x0203, "Connection Timeout"},
    {0x0204, "UnConnected Message Timeout"},
    {0x0205, "UnConnected Send Error"},
    {0x0206, "Message Too Large"},
    {0x020F, "Data Integrity Error"},
    {0x0210, "Data Decryption Error"},
    {0x0301, "No Buffer Memory"},
    {0x0302, "Bandwidth Not Available"},
    {0x0303, "No Screeners Available"},
    {0x0304, "No Realtime Data Available"},
    {0x0305, "AE Signature Mismatch"},
    {0x0306, "AE CCM Not Available"},
    {0x0311, "Port Not Available"},
    {0x0312, "Link Address Not Available"},
    {0x0315, "Invalid Segment Type"},
    {0x0316, "Path and Connection Not Equal in Close"},
    {0x0317, "Connection Not Scheduled"},
    {0x0318, "Link Address to Self Invalid"},
    {0x0319, "Resources on Secondary Unavailable"},
    {0x031A, "Rack Connection already Established to Target"},
    {0x031B, "Direct Connection already Established to Target"},
    {0x031C, "Miscellaneous"},
    {0x031F, "No Resources for Target Symbol"},
    {0x031E, "No Heartbeat Resources for Target Symbol"},
    {0x2000, "Insufficient IOI"},
    {0x2001, "Excessive IOI"},
    {0x2002, "Bad Parameter Value"},
    {0x2018, "Semaphore Locked non-Exclusive"},
    {0x2019, "Semaphore (or Higher Level) Locked Exclusively"},
    {0x201A, "Semaphore (Lower) Locked Exclusively"},
    {0x201B, "Size Too Small"},
    {0x201C, "Invalid Size"},
    {0x2100, "Privilege Failure"},
    {0x2101, "Invalid Keyswitch Position"},
    {0x2102, "Password Invalid"},
    {0x2103, "No Password Issued"},
    {0x2104, "Address Out of Range"},
    {0x2105, "Address Offset Out Of Range"},
    {0x2106, "Data in Use"},
    {0x2107, "Invalid Data Type"},
    {0x2108, "Upload or Download Mode"},
    {0x2109, "Can't Change Array Dimensions"},
    {0x210A, "Invalid Symbol Name"},
    {0x210B, "Symbol Does Not Exist"},
    {0x210C, "Extended Error 210ch"},
    {0x210D, "Extended Error 210dh"},
    {0x210E, "Search Failed"},
    {0x210F, "Task Can't Start"},
    {0x2110, "Unable to Write"},
    {0x2111, "Unable to Read"},
    {0x2112, "Can't Edit Shared Routine"},
    {0x2113, "Controller is Faulted"},
    {0x2114, "Run Mode Inhibitted"},
    {0x2115, "CPU Locked"},
    {0x2116, "Invalid Redundancy State"},
    {0x2117, "Secondary error"},
    {0x2118, "Firmware Supervisor is active"},
    {0x2119, "Persistent storage save in progress"},
    {0x211A, "Extended Error 211ah"},
    {0x211B, "Download in progress"},
    {0x2201, "Not Enough Memory to Fill the Request"},
    {0x2205, "Memory Block Not Available"},
    {0x220A, "Memory Collection in Progress"},
    {0x221A, "Removable media is full (no available space)"},
    {0x221B, "No removable media present"},
    {0x221C, "Unrecognized removable media format"},
    {0x2800, "Safety I/O Forces are present"},
    {0x2801, "Safety Task Faulted"},
    {0x2802, "Controller is in Safety Protected or Locked Mode, or Partnership Status is Invalid"},
    {0x2803, "Attempted to cross Safety Memory boundary"},
    {0x2806, "Invalid Tag Map EPATH"},
    {0x2807, "Tag Map Entry Does Not Exist"},
    {0x2808, "Source Tag Does Not Exist in Standard Memory"},
    {0x2809, "Destination Tag Does Not Exist in Safety Memory"},
    {0x280A, "Tag Map Entry Data Type Mismatch"},
    {0x280B, "Tag Map Entry Already Exists"},
    {0x280C, "Destination Tag Already Mapped"},
    {0x280D, "Cannot Delete a Safety Task"},
    {0x280E, "Task Instance is not a Safety Task"},
    {0x2810, "Already in Download State or already in Progress"},
    {0x2811, "Not in Download State or not in Progress"},
    {0x2812, "Snapshot Load Failed"},
    {0x2813, "Snapshot Does Not Exist"},
    {0x2814, "Snapshot Offset or Size is Invalid"},
    {0x2815, "Snapshot Operation in Progress"},
    {0x2816, "Snapshot Integrity Check Failed"},
    {0x3800, "Controller Type Mismatch"},
    {0x3801, "Controller Version Mismatch"},
    {0x3802, "UnRecognized File Type"},
    {0x3803, "Checksum Invalid"},
    {0x3804, "No Program Image"},
    {0x3805, "Invalid UID"},
    {0x3806, "Program Won't Fit"},
    {0x3807, "Invalid Session ID"},
    {0x3808, "Directory Does Not Exist"},
    {0x4001, "Duplicate Channel Number"},
    {0x4002, "Group Not Inhibited"},
    {0x4003, "Conversion Constant Not Set"},
    {0x4004, "Axis Not Assigned to a Group"},
    {0x4005, "Attribute Update Not Configured"},
    {0x4006, "Exceeded Maximum Axis Instances"},
    {0x4007, "Group Inhibited"},
    {0x4008, "Servo Update in Progress"},
    {0x4009, "Loop Closed"},
    {0x400A, "Data Type Conflict"},
    {0x400B, "Coarse Period Not Set"},
    {0x400C, "Tracking Command"},
    {0x5001, "Exceeded Maximum Group Instances"},
    {0x5002, "Axis Group Semaphore Reject"},
    {0x5003, "Cannot Delete Due to Axes in Group"},
    {0x5004, "Axes Not Inhibited"},
    {0x5005, "Duplicate Axes in List"},
    {0x5006, "Invalid Axis Instance"},
    {0x5007, "Axis Exists in Another Group"},
    {0x6001, "Equipment Phase command numeric value is invalid"},
    {0x6002, "Equipment Phase command is invalid for the current state"},
    {0x6003, "Equipment Phase already owned by higher priority application"},
    {0x6004, "Caller is not attached to Equipment Phase"},
    {0x6006, "Attaching to Equipment Phase that already has an attached connection"},
    {0x6007, "Equipment Phase has enough commander attached to it"},
    {0x6011, "Equipment Sequence is already attached to another application of the same priority"},
    {0x6012, "Service invocation is not valid when the Equipment Phase is disabled"},
    {0x601C, "Equipment Sequence Mailbox is already occupied by an equal or higher priority request"},
    {0x601D, "Mode numeric value is not in the valid set of modes"},
    {0x6800, "This alarm is in disabled state"},
    {0x6801, "Acknowledgement not required for this alarm"},
    {0x6802, "This alarm has already been acknowledged"},
    {0x6803, "Acknowledge with wrong parameters"},
    {0x6804, "Reset not required for this alarm (alarm cannot be latched)"},
    {0x6805, "This alarm has already been reset"},
    {0x6806, "Reset with wrong parameters"},
    {0x6807, "Alarm input is still active"},
    {0x6808, "This alarm has already been disabled"},
    {0x6809, "This alarm has already been enabled"},
    {0x680A, "This alarm has already been suppress"},
    {0x680B, "This alarm has already been unsuppress"},
    {0x680C, "Shelve duration is negative or shelve with wrong condition ID."},
    {0x680D, "Alarm already unshelved."},
    {0x680E, "Unshelve with wrong alarm condition ID."},
};

constexpr const char* kGeneralUndefined = "*General Error Undefined*";
// Also serves as a marker: as_IsExtendedStatusDefined recognises an unknown code by this very
// pointer, so a failed lookup has to return this constant and not a copy of its text.
constexpr const char* kExtendedUndefined = "*Extended Error Undefined*";
// 40 characters long, so it needs a buffer of at least 41 bytes.
constexpr const char* kBufferTooSmall = "!Internal Error String Buffer Too Small!";
// 0x349 in hexadecimal; the class whose attribute list errors get the metadata text.
constexpr WORD kMetadataClass = 841;
// The lowest service code that counts as class-specific; 0x32 itself is included.
constexpr BYTE kStatusTextsFirstClassSpecificService = 0x32;

// The row count N comes from the array type, so a table can grow without a separate count to
// maintain.
template <size_t N>
const char* Find(const StatusText (&table)[N], WORD code) {
  // A linear search in which the first match wins; a second row with the same code would never be
  // reached.
  for (const StatusText& row : table)
    if (row.code == code) return row.text;
  // Null rather than an undefined text, so that a caller can go on to another table or choose its
  // own fallback.
  return nullptr;
}

}  // namespace

// Shared by the text lookup and the status dump, so that both agree on which replies carry one
// status byte per value.
bool as_IsMetadataValueError(WORD generalStatus, WORD classId, WORD requestService) {
  // All three conditions must hold. The mask drops the reply bit, so a service taken from a reply
  // matches like the one of the request: 0xCB counts as 0x4B, which is above 0x32.
  return (generalStatus & 0xFF) == cip::status::kAttributeListError && classId == kMetadataClass &&
         (requestService & cip::service::kCodeMask) >= kStatusTextsFirstClassSpecificService;
}

const char* as_GetGeneralStatusText(WORD generalStatus, WORD classId, WORD requestService) {
  // The upper byte is ignored: 0x0105 is looked up as 0x05 and gives "Destination Unknown".
  const WORD status = generalStatus & 0xFF;
  // Has to come before the table search, which would find the ordinary row "Attribute List Error"
  // for the same status.
  if (as_IsMetadataValueError(generalStatus, classId, requestService)) return "Metadata Value Error";
  const char* text = Find(kGeneralStatus, status);
  return text != nullptr ? text : kGeneralUndefined;
}

// Searches up to two tables, the special one first, and does not answer null. The extended word is
// compared in full, unlike the general status, of which only the low byte counts.
const char* as_GetExtendedStatusText(WORD generalStatus, WORD extendedStatus) {
  const char* text = nullptr;
  if ((generalStatus & 0xFF) == 0x02) text = Find(kResourceStatus, extendedStatus);
  // Also reached under general status 0x02 when the word is not one of the three resource codes:
  // 0x0006 then still gives "Invalid Use Information".
  if (text == nullptr) text = Find(kExtendedStatus, extendedStatus);
  return text != nullptr ? text : kExtendedUndefined;
}

bool as_IsExtendedStatusDefined(WORD generalStatus, WORD extendedStatus) {
  // Compares addresses, not characters. This works because the lookup hands back
  // kExtendedUndefined itself when both searches fail.
  return as_GetExtendedStatusText(generalStatus, extendedStatus) != kExtendedUndefined;
}

// Copies a whole text or a whole replacement, never a cut one. The answer is the length of what
// was stored, so a replaced text answers 40 and not the length that was asked for.
size_t as_CopyStatusText(char* buffer, size_t size, const char* text) {
  // Without a buffer, or with one of size 0, there is no room even for the terminator, so nothing
  // is written.
  if (buffer == nullptr || size == 0) return 0;
  if (text == nullptr) text = "";
  size_t length = std::strlen(text);
  // Equality is already too long because the terminator needs a byte: the 13 characters of
  // "Invalid Value" fit in 14 bytes but not in 13.
  if (length >= size) {
    text = kBufferTooSmall;
    length = std::strlen(text);
    // With a text of 82 characters, a buffer of 41 to 82 bytes gets the replacement and one of 1
    // to 40 bytes gets an empty string.
    if (length >= size) {
      text = "";
      length = 0;
    }
  }
  // The extra byte is the terminator, which is there for the empty text too.
  std::memcpy(buffer, text, length + 1);
  return length;
}
