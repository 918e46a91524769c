// One synchronous request through a channel as the packet server sends it: the thread's wait object with a
// reply wait timer of the configured message time-out, the channel's send, the wait, the reply and the status
// the caller ends with.
#pragma once
#include <algorithm>
#include <vector>

#include "cip/ConfigBlock.h"
#include "kpl/base/errors.h"
#include "messaging/MessageEvent.h"
#include "messaging/MsgHandle.h"
#include "transport/Channel.h"
#include "transport/ReplyWait.h"

namespace channel_test {

inline int ReadDtlStatus(MessageEvent* waitObject, void* userData) {
  *static_cast<DWORD*>(userData) = waitObject->status;
  return 0;
}

struct Exchange {
  HRESULT sent = E_FAIL;
  HRESULT waited = E_FAIL;
  DWORD dtlStatus = 0;
  std::vector<BYTE> reply;
};

inline Exchange SendAndWait(Channel& channel, AsConfigBlock* config, std::vector<BYTE> request, DWORD room = 510) {
  Exchange exchange;
  MessageEvent* waitObject = GetThreadMessageEvent(nullptr);
  if (waitObject == nullptr) return exchange;
  ReplyWaitTimer timer(nullptr, as_GetMessageTimeOut(config));
  waitObject->timer = &timer;
  HANDLE ownEvent = waitObject->event;
  // Registered first, it runs after the channel's post-receive and sees the status the caller gets.
  AddMessageNotifyCallback(waitObject, ReadDtlStatus, &exchange.dtlStatus, 0);
  std::vector<BYTE> reply(room);
  DWORD replyLength = room;
  exchange.sent = channel.SendReceive(request.data(), static_cast<DWORD>(request.size()), reply.data(),
                                      &replyLength, waitObject);
  exchange.waited = WaitThreadMessageEvent(waitObject, ownEvent, nullptr);
  reply.resize(std::min<DWORD>(replyLength, room));
  exchange.reply = reply;
  return exchange;
}

}  // namespace channel_test
