// Attribute data as readable text in the packet log and trace, driven by the class's template: one
// attribute's value, Get Attributes All data, Get Attribute List replies, attribute value lists, the identity
// object, CIP data type specifications, a user-defined structure template's member table, the electronic key
// and the port segment. Everything goes to the trace output one line at a time; nothing changes the data.
// Data is outside input: every count, length and text in it is checked against the bytes present and
// against the display's text buffers. Every display holds the log file lock for its whole run.
#pragma once
#include <cstddef>
#include <string>

#include "kpl/base/types.h"

struct AsIOI;

// One attribute's value; answers the bytes it used (0 for no data, for an attribute without a first field and
// for the attribute numbers 0x7FFE and 0x7FFF).
size_t oa_DisplayAttributeData(WORD classId, WORD instance, WORD attribute, const BYTE* data, size_t length);
// Get Attributes All data: the attributes of the class's Get Attributes All list in order while data lasts;
// class 1 instance 1 without such a list shows the identity. Answers the bytes used.
size_t oa_DisplayAttributesAll(WORD classId, WORD instance, const BYTE* data, size_t length);
// A Get Attribute List reply: the failures of its status list, then the values of the attributes with
// status 0 in reply order. Answers the bytes of the reply used.
size_t oa_DisplayGetAttributeListReply(WORD classId, WORD instance, const BYTE* reply, size_t length);
// A 16-bit count followed by attribute number and value pairs. Answers the bytes used.
size_t oa_DisplayAttributeValueList(WORD classId, WORD instance, const BYTE* data, size_t length);
// The identity object's Get Attributes All data; with too few bytes for the next field it stops and answers
// the length that field needs, else 15 plus the name length.
size_t oa_DisplayIdentity(const BYTE* identity, size_t length);
// The online device's identity (a Get Attributes All reply of class 1, identity record layout: at most 90
// bytes are read, fewer when `length` says so). Nothing for no record or vendor 0.
void oa_DisplayOnlineDeviceInfo(const BYTE* identity, size_t length);

// Attribute 4 of class 106 instance 1 at the head of the data (at most 20 bytes): 2 with the first 16 bits
// when the display used 1 or 2 bytes, 4 with the 16 bits after the first two when it used 4; else the bytes
// used and no value (0 is an internal error).
size_t oa_ParseDataTableAttribute4(const BYTE* reply, size_t length, WORD* value);

// The text of a CIP data type specification, pieces separated by ";". With kDataTypeShortForm array headers
// show as "<a3 07h (7)>". Texts that do not fit end with ";String too big! Truncated...". Answers how many of
// the type's encoded bytes it read.
inline constexpr WORD kDataTypeShortForm = 0x0001;
size_t oa_FormatDataTypeSpec(char* text, size_t size, const BYTE* specification, size_t specificationLength,
                             WORD flags);
// True for the type codes that no specification bytes follow ("32 BIT INTEGER", "<none>").
bool oa_IsElementaryTypeCode(BYTE code);
// The text of a 16-bit member type of a template: a structure handle (0x8000) by its predefined name or as
// "<UDT 8123h/0123h (33059/291)>", else the elementary type of the low byte.
std::string oa_TypeWordText(WORD type);
// The member table of a user-defined structure template: 8-byte member records {information, type, offset},
// then the template's name and the members' names as terminated texts. A member count of 0 counts the
// records before the first 8 bytes that are all printable characters or zeros.
void oa_DisplayUserTemplate(const BYTE* data, size_t length, WORD memberCount);

// The chassis identity text of an electronic key. `size` is the buffer's room in; out the text's length, or
// (answer 2) the room the text needs with its terminator. 1 without a size. The buffer is cleared first.
int Oa_Format_ElectronicKey_Ex(char* text, DWORD* size, WORD vendor, WORD deviceType, WORD productCode,
                               BYTE majorRevision, BYTE minorRevision);
// The electronic key segment of a request path as chassis identity text (nothing when it has none).
void oa_DisplayElectronicKey(const AsIOI* path);
// The text of a port segment, with the results of Oa_Format_ElectronicKey_Ex. The link address is read by
// its given size.
int oa_FormatPortSegment(char* text, DWORD* size, WORD port, size_t linkAddressSize, const BYTE* linkAddress);
// A UTF-16 text in the ANSI code page, `byteCount` bytes of the result copied (at most the destination's
// size less the terminator). 1 for a missing argument, else 0.
int oa_WideToAnsi(const WCHAR* wide, size_t byteCount, char* destination, size_t destinationSize);

// Names for other displays: the first field's name (the second's when the first has none); empty when the
// attribute has no template entry.
std::string oa_GetAttributeName(WORD classId, WORD instance, WORD attribute);
// The name of field `fieldNumber` (1 upwards; at most 39 characters). A STRUCTURE attribute gives its n-th
// member and answers the member count; an unnamed count followed by a data field gives "{SIZE}" for field 1,
// the data field's name for field 2, a placeholder by the data field's type otherwise, and answers 2; other
// attributes answer 0.
WORD oa_GetAttributeFieldName(WORD classId, WORD instance, WORD attribute, WORD fieldNumber, std::string* name);
