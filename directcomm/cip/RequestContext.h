// The record through which a message handle lends its buffers to the request builders and reply mergers.
// Every field is the address of the handle's own storage.
#pragma once
#include "kpl/base/types.h"

struct CmRequestContext {
  WORD* lastGeneralStatus;   // 0 before any reply; then the general status of the latest reply (6: partial)
  BYTE* requestBuffer;       // where the request is built
  const BYTE* receivedReply;  // the bytes of the latest reply
  BYTE** assembledReply;     // the reply assembled from all fragments so far (null before the first)
  DWORD* requestLength;      // in: capacity of the request buffer; out: length of the built request
  const DWORD* receivedLength;
  DWORD* assembledLength;
  DWORD* assembledOwned;     // 1 when the library allocated the assembled reply (the handle then frees it)
};
