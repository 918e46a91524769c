// The packet log displays of the controller's file manager object (class 794): the request and reply data of
// its services, the controller information and the safety information replies, and the texts of their coded
// values. Each display takes the data it shows (request, reply or both, either may be absent) and reads a
// field only when the data holds it; a missing field writes its "No data for ...!" line where it has one and
// ends the display.
#pragma once
#include <cstddef>
#include <string>

#include "kpl/base/types.h"

// Value texts.
const char* oa_DesiredAccessText(DWORD value);
const char* oa_ShareModeText(DWORD value);
const char* oa_SecurityAttributesText(DWORD value);
const char* oa_CompressionText(DWORD value);
const char* oa_CreateOpenParameterText(DWORD value);
const char* oa_MoveMethodText(DWORD value);
// The names of the set bits joined by "|", "<reserved>" for other bits and for none.
std::string oa_FileAttributesText(DWORD value);
const char* oa_RestoreOptionText(WORD value);
// The name of the controller model with that product code, "<unknown>" otherwise.
const char* oa_ControllerTypeText(DWORD productCode);

// The signature text of the safety information: its leading hexadecimal number, its 10 characters from the
// eleventh and its 15 characters from the twenty-third, each piece "<short>" when the text ends before it;
// "<none>" for an empty text.
std::string oa_SafetySignatureText(const std::string& signature);

void oa_DisplayChangeDirectory(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength);
// `generalStatus` 0 adds "  Closed" (Close File, Find Close) or "  Unmounted" (UnMount).
void oa_DisplayCloseFile(const BYTE* request, size_t length, BYTE generalStatus);
void oa_DisplayCreateDirectory(const BYTE* request, size_t length);
void oa_DisplayCreateFile(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength);
void oa_DisplayDeleteFile(const BYTE* request, size_t length);
void oa_DisplayDirectory(const BYTE* reply, size_t length);
void oa_DisplayMount(const BYTE* reply, size_t length);
void oa_DisplaySaveProgram(const BYTE* request, size_t length);
void oa_DisplayUnMount(const BYTE* request, size_t length, BYTE generalStatus);
void oa_DisplaySeekFile(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength);
void oa_DisplayFindClose(const BYTE* request, size_t length, BYTE generalStatus);
void oa_DisplayFindFirst(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength);
void oa_DisplayFindNext(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength);
void oa_DisplayGetFileDetails(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength);
void oa_DisplayMoveRename(const BYTE* request, size_t length);
void oa_DisplayFileManagerInformation(const BYTE* reply, size_t length);
void oa_DisplaySafetyInformation(const BYTE* reply, size_t length);
