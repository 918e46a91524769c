// The record's buffers as the request library's builders and mergers use them: the request in `SendBuf`, the
// part just received in `tmpBuf`, the assembled reply in `ReplyBuf`.
#pragma once
#include <cstdlib>

#include "cip/ReplyParsers.h"
#include "cip/RequestContext.h"
#include "messaging/MsgRecord.h"

inline CmRequestContext ReadRecordContext(TzMsgRecord& r) {
  return {&r.status, r.SendBuf, r.tmpBuf, &r.ReplyBuf, &r.SendSize, &r.tmpBufSize, &r.ReplySize, &r.allocatedByCM};
}

// A new read starts with nothing assembled.
inline void ClearAssembledReply(TzMsgRecord& r) {
  if (r.allocatedByCM != 0) {
    const CmRequestContext context = ReadRecordContext(r);
    cm_ReleaseAssembledReply(&context);
  } else {
    std::free(r.ReplyBuf);
    r.ReplyBuf = nullptr;
    r.ReplySize = 0;
  }
  r.status = 0;
}
