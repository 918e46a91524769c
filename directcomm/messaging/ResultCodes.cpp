/*
 * Keeps the table that pairs the layer's result codes with their identifiers, and translates
 * request library statuses into those codes. Lookups by code walk the table, while
 * MapRequestStatus works on its own through exact cases first, then ranges, then E_FAIL.
 */
#include "messaging/ResultCodes.h"

#include <array>

namespace {

// The name is made from the same token as the value, so the two cannot drift apart.
#define TZ_CODE(name) TzResultCodeInfo{name, #name}
// The array length is deduced from the entries, so a new code needs only its own line here.
constexpr std::array kCodes = {
    TZ_CODE(TzS_REPLY_PENDING),
    TZ_CODE(TzE_BUFFER_TOO_SMALL),
    TZ_CODE(TzE_COMM_CIPERROR),
    TZ_CODE(TzE_COMM_UNSUPPORTED),
    TZ_CODE(TzE_NOMESSAGE),
    TZ_CODE(TzE_COMM_BADPATH),
    TZ_CODE(TzE_COMM_NOCONNECTIONID),
    TZ_CODE(TzE_COMM_DTLERROR),
    TZ_CODE(TzE_COMM_NOTCONNECTED),
    TZ_CODE(TzE_BADREPLY),
    TZ_CODE(TzE_COMM_ALREADYCONNECTED),
    TZ_CODE(TzE_COMM_TIMEOUT),
    TZ_CODE(TzE_LOG_OPENFAILED),
    TZ_CODE(TzE_LOG_ALREADYON),
    TZ_CODE(TzE_LOG_ALREADYOFF),
    TZ_CODE(TzE_LOG_TABLEFULL),
    TZ_CODE(TzE_LOG_NOENTRY),
    TZ_CODE(TzE_LOG_NOTACTIVE),
    TZ_CODE(TzE_NOOBJECTPATH),
    TZ_CODE(TzE_NODATARECORD),
    TZ_CODE(TzE_COMM_BUFFERTOOSMALL),
    TZ_CODE(TzE_BADVALUE),
    TZ_CODE(TzE_NOTDETERMINED),
    TZ_CODE(TzE_COMM_NOTSTARTED),
    TZ_CODE(TzE_COMM_ALREADYSTARTED),
    TZ_CODE(TzE_CONVERSION),
    TZ_CODE(TzE_MSGSTATE),
    TZ_CODE(TzE_NOTEMPLATE),
    TZ_CODE(TzE_DATATOOLARGE),
    TZ_CODE(TzE_DATASIZE),
    TZ_CODE(TzE_MSGINUSE),
    TZ_CODE(TzE_REQUESTSTATUS550),
    TZ_CODE(TzE_COMM_ADDRESSTOSELF),
    TZ_CODE(TzE_DTL_ALREADYINIT),
    TZ_CODE(TzE_COMM_SERVER138),
    TZ_CODE(TzE_NOTINITIALIZED),
    TZ_CODE(TzE_DTL_INITFAILED),
    TZ_CODE(TzE_COMM_SERVERERROR),
    TZ_CODE(TzE_COMM_OPENFAILED),
    TZ_CODE(TzE_COMM_CLOSEFAILED),
    TZ_CODE(TzE_COMM_TARGETFAILED),
    TZ_CODE(TzE_COMM_NODRIVER),
    TZ_CODE(TzE_FRAGMENTATION),
    TZ_CODE(TzE_COMM_CANCELLED),
    TZ_CODE(TzE_COMM_SERVER1540),
    TZ_CODE(TzE_COMM_SERVER1541),
    TZ_CODE(TzE_COMM_SENDFAILED),
    TZ_CODE(TzE_COMM_NETWICK_EXCEPTION_HANDLED),
    TZ_CODE(TzE_INTEGRITY),
    TZ_CODE(TzE_COMM_SERVERBUSY),
    TZ_CODE(TzE_UNEXPECTED),
    TZ_CODE(TzE_REQUESTSTATUS12),
};
#undef TZ_CODE

bool IsValueConversionFailure(WORD status) {
  // 529 and 531 are conversion failures, but 530 is not and ends as E_FAIL in MapRequestStatus
  // whatever the mode.
  return status >= 528 && status <= 547 && status != 530 && status != 537;
}

}  // namespace

// The span views a static array, so it stays valid for the whole run and needs no release.
std::span<const TzResultCodeInfo> TzResultCodes() { return kCodes; }

const char* TzResultCodeName(HRESULT code) {
  // A linear search in table order; the returned name is a string literal that the caller must not
  // free.
  for (const TzResultCodeInfo& info : kCodes)
    if (info.code == code) return info.name;
  return nullptr;
}

HRESULT MapRequestStatus(WORD status, int mode) {
  switch (status) {
    case 0: return S_OK;
    case 2: case 551: case 769: return E_OUTOFMEMORY;
    case 12: return TzE_REQUESTSTATUS12;
    case 15: return TzE_INTEGRITY;
    case 34: case 4100: return TzE_MSGSTATE;
    case 513: case 514: return TzE_BADVALUE;
    case 515: return TzE_COMM_UNSUPPORTED;
    case 548: case 549: return TzE_DATASIZE;
    case 550: return TzE_REQUESTSTATUS550;
    case 0x230: return TzE_BADREPLY;  // a reply whose lengths do not fit its bytes
    default: break;
  }
  // Both ends belong to the range: 516 and 523 give TzE_DATATOOLARGE, while 515 and 548 were
  // answered by the switch.
  if (status >= 516 && status <= 523) return TzE_DATATOOLARGE;
  if (IsValueConversionFailure(status)) {
    if (mode == 0) return TzE_CONVERSION;
    if (mode == 1) return TzE_DATATOOLARGE;
  }
  // Reached by unlisted statuses such as 524, and by conversion failures when the mode is neither
  // 0 nor 1.
  return E_FAIL;
}
