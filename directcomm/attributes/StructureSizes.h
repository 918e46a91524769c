// Checks that the OA structures the registrars declared are large enough for the data their attribute
// templates describe, at the class's effective revision. Findings are trace lines: nothing here fails the
// library's start.
#pragma once
#include <string>
#include <vector>

#include "kpl/base/types.h"

// Gives a class's class-structure and instance-structure sizes (0 and 0 for none).
using OaStructureSizeChecker = void (*)(WORD classId, WORD* classSize, WORD* instanceSize);

// The check of the identity class and every class of the current object list with the checker (null: the
// default checker); clears the registration hook first and enables it at the end, so that templates loaded
// from then on register their class. Trace output is suspended meanwhile, error lines excepted. Answers the
// number of errors. `findingsWritten` (when given) receives the lines written.
WORD oa_VerifyAllClassTemplates(OaStructureSizeChecker checker, std::vector<std::string>* findingsWritten = nullptr);
// The same check of one class; answers its errors.
WORD oa_VerifyClassTemplate(OaStructureSizeChecker checker, WORD classId);
// The default checker: the registered sizes. When a registered size exceeds the class's non-zero built-in
// size, the built-in sizes are checked too and their errors counted (with the revision safety line).
void oa_CheckClassStructureSizes(WORD classId, WORD* classSize, WORD* instanceSize);
// The structure sizes the library was built with (0 and 0 for a class it has none for).
void oa_BuiltInStructureSizes(WORD classId, WORD* classSize, WORD* instanceSize);
// Compares the sizes with the template's class and instance data sizes: one error line per part that is too
// small, or the missing-template line when the template describes no data. Answers the number of errors.
WORD oa_VerifyStructureSizes(WORD classId, WORD classSize, WORD instanceSize);
// "Test Driver is Revision Safe!" for a class that requires an exact revision match, else "* NOT *".
void oa_ReportRevisionSafety(WORD classId);

// Element sizes of controller data type words: the base type is the low 13 bits, bits 0x6000 the dimension
// bits, bit 0x8000 the structure bit. Unknown base types count 2 bytes (oa_BytesPerCipType also calls the
// internal-error hook for them).
WORD oa_BytesPerCipType(WORD typeWord);
WORD oa_SplitCipTypeWord(WORD typeWord, WORD* baseType, WORD* dimensionBits, WORD* structureBit);

// True for no record, and for an identity record (Get Attributes All layout of class 1) of revision 5.1 or
// later.
bool oa_IsRevisionAbove5(const BYTE* identityRecord);
