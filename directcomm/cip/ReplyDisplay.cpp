// The two entry points of the reply display and their dispatch by internal service code.
#include "cip/ReplyDisplay.h"

#include <algorithm>
#include <vector>

#include "attributes/AttributeDisplay.h"
#include "attributes/DirectCommandDisplay.h"
#include "attributes/FileManagerDisplay.h"
#include "attributes/ServiceDisplay.h"
#include "attributes/SpecialAttributes.h"
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/DebugStop.h"
#include "cip/InternalServiceCodes.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/ReplyDisplayPrepare.h"
#include "cip/TraceDumps.h"

namespace is = internal_service;

namespace {

constexpr WORD kReplyDisplayFileManagerClass = 794;
constexpr WORD kReplyDisplayChangeLogClass = 172;
constexpr WORD kReplyDisplayDataTableClass = 106;
constexpr WORD kReplyDisplayUserTemplateClass = 108;
constexpr WORD kProgramClass = 109;
constexpr WORD kPhysicalMemoryClass = 110;
constexpr WORD kReplyDisplayMemoryClass = 114;
constexpr WORD kReplyDisplayControllerClass = 142;
constexpr WORD kReplyDisplayTimeClass = 178;
constexpr BYTE kModifyService = 0x4E;
constexpr WORD kSignedSingleByteType = 0x20C2;
constexpr WORD kSignedDoubleWordType = 0x20C4;
// A multiple of the element widths cm_DisplayRawData knows (1, 2, 4 and 8), so no value is split
// between two pieces.
constexpr size_t kRawDataPiece = 65536;

// The bytes of a request after its path (empty when it has none or its path runs past its end).
struct ReplyDisplayRequestData {
  const BYTE* bytes = nullptr;
  size_t length = 0;
  BYTE service = 0;
  bool Has() const { return length != 0; }
};

// Finds the request data by stepping over the service byte, the path size byte and the path, whose
// size counts 16-bit words: a size of 2 skips 4 bytes, so the data begins at offset 6. When the
// path claims more than is present, `bytes` stays null and `length` 0, and Has() is false.
ReplyDisplayRequestData ReadRequestData(const BYTE* request, size_t requestLength) {
  ReplyDisplayRequestData out;
  ByteReader in(request, requestLength);
  BYTE pathWords = 0;
  if (!in.U8(out.service) || !in.U8(pathWords) || !in.Skip(2 * size_t{pathWords})) return out;
  out.service &= cip::service::kCodeMask;
  if (in.Remaining() != 0) {
    out.bytes = in.Here();
    out.length = in.Remaining();
  }
  return out;
}

// Both dispatchers ask this before their own switches, so a service listed here goes to
// oa_DisplayBlockTransfer and a case for it in those switches would not be reached. An extra
// display for such a service belongs in the early branch, where kAddValues and kRegisterRecord
// have theirs.
bool IsBlockTransferGroup(WORD service) {
  switch (service) {
    case is::kBlockCommand:
    case is::kLargeWrite:
    case is::kLargeRead:
    case is::kHighIntegrityBlockCommand:
    case is::kHighIntegrityLargeWrite:
    case is::kHighIntegrityLargeRead:
    case is::kRegisterRecord:
    case is::kAddValues:
    case is::kWriteWireList:
    case is::kAttach:
    case is::kReadWireList:
    case is::kDetach:
    case is::kQueryValueWithMuid:
    case is::kQueryValue:
    case is::kQueryFull:
    case is::kLargeDataRead:
    case is::kLargeDataWrite:
      return true;
    default:
      return false;
  }
}

// Each piece is a raw data display of its own, heading included. The address moves on by the bytes
// shown: data from 0x1000 continues at 0x11000 in the second piece. Address 0 stays 0, as it
// stands for no address. Empty data shows nothing, not even a heading.
void ShowRawDataInPieces(WORD classId, DWORD address, WORD typeWord, const BYTE* data, size_t length) {
  for (size_t at = 0; at < length; at += kRawDataPiece) {
    const size_t piece = std::min(kRawDataPiece, length - at);
    cm_DisplayRawData(classId, address, typeWord, data + at, piece);
    if (address != 0) address += static_cast<DWORD>(piece);
  }
}

void ShowReadReply(WORD classId, WORD service, DWORD address, const BYTE* data, size_t length) {
  switch (classId) {
    case kReplyDisplayDataTableClass: {
      WORD type = kSignedSingleByteType;
      // For this class only the plain read is taken to start with a type; the other reads show all
      // their data as 1-byte integers. A type that takes exactly 2 bytes is used for the values.
      // At any other length the default type stays, but the bytes the parser used are still
      // skipped.
      if (service == is::kRead) {
        WORD shownType = 0;
        const size_t used = oa_ParseDataTableAttribute4(data, length, &shownType);
        if (used == 2) type = shownType;
        // The parser's count is capped at the data present, since the unsigned subtraction below
        // would otherwise wrap to a huge length.
        const size_t skipped = std::min(used, length);
        data = length > skipped ? data + skipped : nullptr;
        length -= skipped;
      }
      ShowRawDataInPieces(classId, 0, type, data, length);
      return;
    }
    case kReplyDisplayUserTemplateClass: oa_DisplayUserTemplate(data, length, 0); return;
    // Read replies of this class are left out silently, unlike those of an unknown class, which
    // reach as_DebugStop.
    case kProgramClass: return;
    case kPhysicalMemoryClass: ShowRawDataInPieces(classId, 0, kSignedDoubleWordType, data, length); return;
    // Only these two classes pass the address on; the other raw displays pass 0, so their lines
    // carry no address.
    case kReplyDisplayMemoryClass:
    case kReplyDisplayControllerClass: ShowRawDataInPieces(classId, address, kSignedDoubleWordType, data, length); return;
    case kReplyDisplayChangeLogClass: oa_DisplayChangeLogRead(service, data, length); return;
    case kReplyDisplayTimeClass: ShowRawDataInPieces(classId, 0, kSignedSingleByteType, data, length); return;
    default: as_DebugStop(kStepShowCalls); return;
  }
}

void ShowInstanceList(const BYTE* data, size_t length) {
  // The division drops a tail of 1 to 3 bytes, so each U32 below finds its four bytes and its
  // result needs no test: 10 bytes give 2 values.
  std::vector<DWORD> values(length / 4);
  ByteReader in(data, length);
  for (DWORD& value : values) in.U32(value);
  cm_DisplayInstanceList(values.data(), values.size());
}

// The display of a reply by its internal service (the data of a status not decoded is not shown).
void DispatchServiceReply(const PreparedReply& p, WORD classId, WORD instance, WORD attribute, DWORD address) {
  // cm_DisplayServiceReply has tested this already, but cm_DisplayReplyPacket also comes here with
  // a status that is not decoded, after dropping the data. Without the test, the displays below
  // that are called with empty data would run for such a reply.
  if (!IsDecodedStatus(p.generalStatus)) return;
  const BYTE* data = p.data;
  const size_t length = p.dataLength;
  const bool withData = length != 0;
  const WORD service = p.internalService;
  if (IsBlockTransferGroup(service)) {
    oa_DisplayBlockTransfer(service, nullptr, 0, data, length);
    if (service == is::kAddValues) oa_DisplayMetadataAddValues(data, length);
    if (service == is::kRegisterRecord) oa_DisplayRecordHandle(data, length);
    return;
  }
  // The displays in this switch are called for an empty reply too, unless their case tests
  // `withData`. A service not listed goes on to the second switch, which is reached only with
  // data.
  switch (service) {
    case is::kGetAttributesAll:
      oa_DisplayAttributesAll(classId, instance, data, length);
      // An instance of the Message Router gets its object list in addition to the attributes;
      // instance 0 gets the attributes alone.
      if (classId == cip::class_id::kMessageRouter && instance != 0) oa_DisplayClassObjectList(data, length);
      return;
    case is::kGetAttributeList:
      if (withData) oa_DisplayGetAttributeListReply(classId, instance, data, length);
      return;
    case is::kSetAttributeList:
      if (withData) as_DumpAttributeStatusList(data, length);
      return;
    // A pause asked for by a reset display must wait until the log file lock is released, so the
    // entry points run it after their locked block.
    case is::kReset: ShowResetReply(classId, p.generalStatus); return;
    case is::kStart:
      if (classId == kReplyDisplayTimeClass && withData) oa_DisplayStartTime(data, length);
      return;
    case is::kCreate:
    case is::kModifyAkaCreate:
      if (p.generalStatus != 0x0A) cm_DisplayCreateReply(data, length);
      return;
    case is::kMultipleServicePacket:
    case is::kHighIntegrityMultipleService:
      if (withData) cm_DisplayMultipleService16(data, length, nullptr, 0);
      return;
    case is::kGetAttributeSingle:
      if (!withData) return;
      oa_DisplayAttributeData(classId, instance, attribute, data, length);
      if (classId == cip::class_id::kMessageRouter && instance != 0 && attribute == 1)
        oa_DisplayClassObjectList(data, length);
      return;
    case is::kRequestClockDescription: oa_DisplayClockDescription(data, length); return;
    case is::kGetInstancesList: ShowInstanceList(data, length); return;
    case is::kAutoGenerateScanList:
      if (withData) oa_DisplayAutoGenerateScanList(data, length);
      return;
    case is::kExpandedRead:
    case is::kRead:
    case is::kOffsetRead:
    case is::kMetadataRead: ShowReadReply(classId, service, address, data, length); return;
    case is::kDirectCommandExecute: oa_DisplayDirectCommandReply(data, length, kDirectCommandExecute); return;
    case is::kDirectCommandPoll: oa_DisplayDirectCommandReply(data, length, kDirectCommandPoll); return;
    case is::kSearch:
    case is::kExpandedSearch:
      if (classId == kReplyDisplayChangeLogClass && withData) oa_DisplayChangeLogSearch(data, length);
      return;
    case is::kForwardClose: oa_DisplayForwardClose(nullptr, 0, data, length); return;
    case is::kNewForwardOpen: oa_DisplayNewForwardOpen(nullptr, 0, data, length); return;
    case is::kTransactionStart: oa_DisplayTransactionStart(nullptr, 0, data, length); return;
    case is::kGetRegisteredTerminals: oa_DisplayRegisteredTerminals(data, length); return;
    case is::kAddDriverConfigure:
      if (classId == kReplyDisplayTimeClass && withData) oa_DisplayAddDriverConfigure(data, length);
      return;
    default: break;
  }
  if (!withData) return;
  // Some of the services below are shown for the file manager class only; a reply with the same
  // service code from another class is passed over without output.
  const bool fileManager = classId == kReplyDisplayFileManagerClass;
  switch (service) {
    case is::kGetInformation:
      if (fileManager) oa_DisplayFileManagerInformation(data, length);
      return;
    case is::kGetSafetyInformation:
      if (fileManager) oa_DisplaySafetyInformation(data, length);
      return;
    case is::kGetFileDetails:
      if (fileManager) oa_DisplayGetFileDetails(nullptr, 0, data, length);
      return;
    case is::kCreateFile:
      if (fileManager) oa_DisplayCreateFile(nullptr, 0, data, length);
      return;
    case is::kSeekFile:
      if (fileManager) oa_DisplaySeekFile(nullptr, 0, data, length);
      return;
    case is::kFindFirst: oa_DisplayFindFirst(nullptr, 0, data, length); return;
    case is::kFindNext: oa_DisplayFindNext(nullptr, 0, data, length); return;
    case is::kMount: oa_DisplayMount(data, length); return;
    case is::kDirectory: oa_DisplayDirectory(data, length); return;
    case is::kChangeDirectory: oa_DisplayChangeDirectory(nullptr, 0, data, length); return;
    case is::kGetRungInformation: cm_DisplayRungInformation(data, length); return;
    case is::kGetMemoryBlockAddress: oa_DisplayGetMemoryBlockAddress(nullptr, 0, data, length); return;
    case is::kGetTagMappingList: oa_DisplayGetTagMappingList(data, length, 0); return;
    default: return;
  }
}

// The displays that read the request too; false for a service they do not serve.
bool DispatchRequestDisplay(const PreparedReply& p, WORD classId, const ReplyDisplayRequestData& rq, const BYTE* request,
                            size_t requestLength) {
  const BYTE* data = p.data;
  const size_t length = p.dataLength;
  const WORD service = p.internalService;
  // The same group as in DispatchServiceReply, now with the request beside the reply. The query
  // value display reads nothing but the request, so it appears only here.
  if (IsBlockTransferGroup(service)) {
    oa_DisplayBlockTransfer(service, rq.bytes, rq.length, data, length);
    if (service == is::kAddValues) oa_DisplayMetadataAddValues(data, length);
    if (service == is::kQueryValue) oa_DisplayMetadataQueryValue(rq.bytes, rq.length);
    if (service == is::kRegisterRecord) oa_DisplayRecordHandle(data, length);
    return true;
  }
  // Returning true means that the service is dealt with, not that anything was shown.
  // cm_DisplayReplyPacket then skips DispatchServiceReply, which handles many of the same services
  // and would show their replies a second time.
  switch (service) {
    case is::kMultipleServicePacket:
    case is::kHighIntegrityMultipleService:
      if (length != 0) cm_DisplayMultipleService16(data, length, request, requestLength);
      return true;
    case is::kRequestClockDescription: oa_DisplayClockDescription(data, length); return true;
    case is::kCreateUnicodeControllerLogEntry: oa_DisplayCreateUnicodeControllerLogEntry(rq.bytes, rq.length); return true;
    case is::kDirectCommandExecute:
    case is::kDirectCommandPoll: {
      const WORD type = service == is::kDirectCommandExecute ? kDirectCommandExecute : kDirectCommandPoll;
      oa_DisplayDirectCommandSend(rq.bytes, rq.length, type);
      oa_DisplayDirectCommandReply(data, length, type);
      return true;
    }
    case is::kSaveProgram: oa_DisplaySaveProgram(rq.bytes, rq.length); return true;
    case is::kForwardClose: oa_DisplayForwardClose(rq.bytes, rq.length, data, length); return true;
    case is::kNewForwardOpen: oa_DisplayNewForwardOpen(rq.bytes, rq.length, data, length); return true;
    case is::kGetRegisteredTerminals: oa_DisplayRegisteredTerminals(data, length); return true;
    // This display, like those of kUnMount and kFindClose, is given the request and the general
    // status but no reply data.
    case is::kCloseFile: oa_DisplayCloseFile(rq.bytes, rq.length, p.generalStatus); return true;
    case is::kUnMount: oa_DisplayUnMount(rq.bytes, rq.length, p.generalStatus); return true;
    case is::kDeleteFile:
      if (classId == kReplyDisplayFileManagerClass) oa_DisplayDeleteFile(rq.bytes, rq.length);
      return true;
    case is::kTransactionStart:
    case is::kTransactionCommit: oa_DisplayTransactionStart(rq.bytes, rq.length, data, length); return true;
    case is::kAddTagMapping:
    case is::kAddTagMappingDataLog:
    case is::kDeleteTagMapping:
      if (rq.Has()) oa_DisplayTagMapping(rq.bytes, rq.length);
      return true;
    case is::kModifyTagMapping:
      if (rq.Has()) oa_DisplayModifyTagMapping(rq.bytes, rq.length);
      return true;
    case is::kCreateDirectory: oa_DisplayCreateDirectory(rq.bytes, rq.length); return true;
    case is::kMoveRename: oa_DisplayMoveRename(rq.bytes, rq.length); return true;
    case is::kFindClose: oa_DisplayFindClose(rq.bytes, rq.length, p.generalStatus); return true;
    case is::kRegisterConnection: oa_DisplayRegisterConnection(rq.bytes, rq.length); return true;
    case is::kCreateControllerLogEntry: oa_DisplayCreateControllerLogEntry(rq.bytes, rq.length); return true;
    case is::kAddControllerLogForce: oa_DisplayAddControllerLogForce(rq.bytes, rq.length); return true;
    default: break;
  }
  // For these services one side is enough. A request whose reply is empty, or lost its data
  // because the status is not decoded, is still shown, whereas DispatchServiceReply shows these
  // services only with reply data.
  const bool either = length != 0 || rq.Has();
  switch (service) {
    case is::kGetFileDetails:
      if (either) oa_DisplayGetFileDetails(rq.bytes, rq.length, data, length);
      return true;
    case is::kCreateFile:
      if (either) oa_DisplayCreateFile(rq.bytes, rq.length, data, length);
      return true;
    case is::kSeekFile:
      if (either) oa_DisplaySeekFile(rq.bytes, rq.length, data, length);
      return true;
    case is::kFindFirst:
      if (either) oa_DisplayFindFirst(rq.bytes, rq.length, data, length);
      return true;
    case is::kFindNext:
      if (either) oa_DisplayFindNext(rq.bytes, rq.length, data, length);
      return true;
    case is::kChangeDirectory:
      if (either) oa_DisplayChangeDirectory(rq.bytes, rq.length, data, length);
      return true;
    case is::kGetMemoryBlockAddress:
      if (either) oa_DisplayGetMemoryBlockAddress(rq.bytes, rq.length, data, length);
      return true;
    default: return false;
  }
}

}  // namespace

void cm_DisplayServiceReply(WORD classId, WORD instance, WORD attribute, DWORD address, const BYTE* reply,
                            size_t replyLength) {
  // Tested before anything is prepared, so a suppressed reply takes no lock and writes nothing.
  if (address == kNoReplyDisplay) return;
  PreparedReply prepared;
  if (!PrepareReplyDisplay(classId, instance, reply, replyLength, &prepared)) return;
  if (!IsDecodedStatus(prepared.generalStatus)) return;
  {
    // The inner block releases the lock before the pause below it. A pause may last 6000
    // hundredths, a full minute, and inside the block it would keep the log file locked for that
    // time. When the lock is not obtained, neither display nor pause takes place.
    AsLockGuard lock(AsLockGuard::Which::LogFile);
    if (!lock.Held()) return;
    DispatchServiceReply(prepared, classId, instance, attribute, address);
    ShowIntegrityTrailer(prepared);
  }
  cm_RunPendingDisplayPause();
}

void cm_DisplayReplyPacket(WORD classId, WORD instance, WORD attribute, DWORD address, const BYTE* reply,
                           size_t replyLength, const BYTE* request, size_t requestLength) {
  PreparedReply prepared;
  if (!PrepareReplyDisplay(classId, instance, reply, replyLength, &prepared)) return;
  // Unlike in cm_DisplayServiceReply, a status that is not decoded does not end the display: only
  // the reply data is dropped, so that the request can still be shown.
  if (!IsDecodedStatus(prepared.generalStatus)) DropReplyData(&prepared);
  const ReplyDisplayRequestData rq = ReadRequestData(request, requestLength);
  {
    AsLockGuard lock(AsLockGuard::Which::LogFile);
    if (!lock.Held()) return;
    // With the suppressing address, a reply that has a trailer shows its block transfer and
    // trailer and nothing else. One without a trailer goes on to the request displays, and the
    // address test further down holds back DispatchServiceReply.
    if (prepared.hasTrailer && address == kNoReplyDisplay) {
      oa_DisplayBlockTransfer(prepared.internalService, rq.bytes, rq.length, prepared.data, prepared.dataLength);
      ShowIntegrityTrailer(prepared);
      return;
    }
    if (!DispatchRequestDisplay(prepared, classId, rq, request, requestLength)) {
      // A create request carries attribute values whatever the class, while kModifyService is read
      // that way for the user template class only. These values are written before the reply's own
      // display, and they appear even when the address suppresses that display.
      const bool createsWithValues =
          rq.service == cip::service::kCreate || (rq.service == kModifyService && classId == kReplyDisplayUserTemplateClass);
      if (createsWithValues && rq.Has() && attribute != kNoAttribute)
        oa_DisplayAttributeValueList(classId, instance, rq.bytes, rq.length);
      if (address != kNoReplyDisplay) DispatchServiceReply(prepared, classId, instance, attribute, address);
    }
    ShowIntegrityTrailer(prepared);
    // The values of a set service are in the request, so they are shown from there, after the
    // reply. The list form is shown through the attribute value list display; for the single form
    // the attribute number comes from the caller. With kNoAttribute both are left out.
    if (attribute != kNoAttribute && rq.Has()) {
      if (rq.service == cip::service::kSetAttributeList)
        oa_DisplayAttributeValueList(classId, instance, rq.bytes, rq.length);
      else if (rq.service == cip::service::kSetAttributeSingle)
        oa_DisplayAttributeData(classId, instance, attribute, rq.bytes, rq.length);
    }
  }
  // Reached only after the locked block has ended, the order that cm_RunPendingDisplayPause
  // requires.
  cm_RunPendingDisplayPause();
}
