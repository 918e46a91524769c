// Dumps of bytes, reply statuses and table rows to the trace.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

struct ApTemplateRow;

// The bytes as " %02x" each, in lines of 25. With a marker character every line starts with "\r\n", the first
// with the marker and a colon ("E:"), later ones with two blanks; without marker (0) all bytes stay on one
// line. The text goes out only when the output mode is not 0. Answers the characters formed.
size_t as_DumpHexBlock(char marker, const BYTE* bytes, size_t count);
// as_DumpHexBlock with marker 'E'.
size_t as_DumpStatusHex(const BYTE* bytes, size_t count);

// Writes the status of a reply: `status` points at the general status byte, followed by the extended status
// size in words, the extended status words and the data; `length` counts the bytes from the general status
// on. `number` is an attribute or element number the caller knows (0xFFFF for none); class and request
// service select the texts of class-specific services. Nothing is read beyond `length`. Answers the
// characters written.
size_t as_Dump_STSEXT_Errors(const BYTE* status, size_t length, WORD number, WORD classId, WORD requestService);

// The failures of an attribute status list (the data of a Set Attribute List reply: a 16-bit count, then per
// attribute its number, general status, extended status size and extended status words).
void as_DumpAttributeStatusList(const BYTE* data, size_t length);

// One row of the class template table: name, class, template address, the template's two table addresses,
// instance data size.
void as_DumpClassTemplate(const ApTemplateRow* row);
