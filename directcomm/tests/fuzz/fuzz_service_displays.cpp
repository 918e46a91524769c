// The direct command, file manager and service displays of the packet log over arbitrary request and reply
// bytes: the first byte picks the display, a piece is the request and the rest the reply. The last choice
// sends a series of Register Connection packets, so that the reassembly sees starts, continuations and
// packets past its buffer. Every piece lies in a buffer of exactly its size: any read past it is caught.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "attributes/ClassRegistrars.h"
#include "attributes/DirectCommandDisplay.h"
#include "attributes/FileManagerDisplay.h"
#include "attributes/ServiceDisplay.h"
#include "cip/ClassRevisions.h"
#include "cip/Output.h"

namespace {

void Discard(const char*) {}

bool Prepare() {
  as_SetOutputSink(0, &Discard);
  oa_AddFragmentedWriteService(internal_service::kLargeWrite);
  return true;
}

using Piece = std::vector<uint8_t>;

void Show(BYTE pick, WORD selector, const Piece& q, const Piece& r) {
  const BYTE* request = q.data();
  const BYTE* reply = r.data();
  const size_t rq = q.size(), rp = r.size();
  const BYTE status = static_cast<BYTE>(selector);
  switch (pick % 40) {
    case 0:
      oa_DisplayDirectCommandSend(request, rq, (selector & 1) != 0 ? kDirectCommandPoll : kDirectCommandExecute);
      break;
    case 1:
      oa_DisplayDirectCommandReply(reply, rp, (selector & 1) != 0 ? kDirectCommandPoll : kDirectCommandExecute);
      break;
    case 2:
      oa_DisplayChangeDirectory(request, rq, reply, rp);
      break;
    case 3:
      oa_DisplayCloseFile(request, rq, status);
      break;
    case 4:
      oa_DisplayCreateDirectory(request, rq);
      break;
    case 5:
      oa_DisplayCreateFile(request, rq, reply, rp);
      break;
    case 6:
      oa_DisplayDeleteFile(request, rq);
      break;
    case 7:
      oa_DisplayDirectory(reply, rp);
      break;
    case 8:
      oa_DisplayMount(reply, rp);
      break;
    case 9:
      oa_DisplaySaveProgram(request, rq);
      break;
    case 10:
      oa_DisplayUnMount(request, rq, status);
      break;
    case 11:
      oa_DisplaySeekFile(request, rq, reply, rp);
      break;
    case 12:
      oa_DisplayFindClose(request, rq, status);
      break;
    case 13:
      oa_DisplayFindFirst(request, rq, reply, rp);
      break;
    case 14:
      oa_DisplayFindNext(request, rq, reply, rp);
      break;
    case 15:
      oa_DisplayGetFileDetails(request, rq, reply, rp);
      break;
    case 16:
      oa_DisplayMoveRename(request, rq);
      break;
    case 17:
      oa_DisplayFileManagerInformation(reply, rp);
      break;
    case 18:
      oa_DisplaySafetyInformation(reply, rp);
      break;
    case 19:
      oa_DisplayBlockTransfer(selector, request, rq, reply, rp);
      break;
    case 20:
      oa_DisplayNewForwardOpen(request, rq, reply, rp);
      break;
    case 21:
      oa_DisplayForwardClose(request, rq, reply, rp);
      break;
    case 22:
      oa_DisplayTransactionStart(request, rq, reply, rp);
      break;
    case 23:
      oa_DisplayGetMemoryBlockAddress(request, rq, reply, rp);
      break;
    case 24:
      oa_DisplayAddControllerLogForce(request, rq);
      break;
    case 25:
      oa_DisplayCreateControllerLogEntry(request, rq);
      break;
    case 26:
      oa_DisplayCreateUnicodeControllerLogEntry(request, rq);
      break;
    case 27:
      oa_DisplayTagMapping(request, rq);
      break;
    case 28:
      oa_DisplayModifyTagMapping(request, rq);
      break;
    case 29:
      oa_DisplayGetTagMappingList(reply, rp, selector);
      break;
    case 30:
      oa_DisplayChangeLogRead(selector % 3 == 0   ? internal_service::kRead
                              : selector % 3 == 1 ? internal_service::kExpandedRead
                                                  : internal_service::kMetadataRead,
                              reply, rp);
      break;
    case 31:
      as_SetLayerClassRevision(172, selector & 7);
      oa_DisplayChangeLogSearch(reply, rp);
      break;
    case 32:
      oa_DisplayMetadataAddValues(reply, rp);
      break;
    case 33:
      oa_DisplayMetadataQueryValue(request, rq);
      break;
    case 34:
      oa_DisplayRecordHandle(reply, rp);
      break;
    case 35:
      oa_DisplayRegisteredTerminals(reply, rp);
      break;
    case 36:
      oa_DisplayAddDriverConfigure(reply, rp);
      break;
    case 37:
      oa_DisplayAutoGenerateScanList(reply, rp);
      break;
    case 38:
      oa_DisplayClassObjectList(reply, rp);
      break;
    default:
      oa_DisplayStartTime(reply, rp);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
  FuzzInput input(data, size);
  const BYTE pick = input.Byte();
  const WORD selector = input.Word();
  if (pick == 0xFF) {
    // Register Connection packets, each a piece of its own; pieces of up to 255 bytes reach past the
    // buffer through their offsets.
    while (!input.empty()) {
      const Piece packet = input.Piece();
      oa_DisplayRegisterConnection(packet.data(), packet.size());
    }
    return 0;
  }
  const Piece request = input.Piece();
  const Piece reply = input.Rest();
  Show(pick, selector, request, reply);
  return 0;
}
