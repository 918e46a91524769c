// Result codes of the direct communication layer's classes: 32-bit values in the HRESULT form. Besides the
// system codes (E_INVALIDARG, E_OUTOFMEMORY, E_FAIL, E_NOTIMPL) the layer has its own codes of facility 4.
#pragma once
#include <span>

#include "kpl/base/errors.h"

// Not a failure: an asynchronous request was accepted and its reply arrives through the registered callback.
inline constexpr HRESULT TzS_REPLY_PENDING = KPL_HR(0x00042501);

inline constexpr HRESULT TzE_BUFFER_TOO_SMALL = KPL_HR(0x80042000);
inline constexpr HRESULT TzE_COMM_CIPERROR = KPL_HR(0x80042501);
inline constexpr HRESULT TzE_COMM_UNSUPPORTED = KPL_HR(0x80042502);
inline constexpr HRESULT TzE_NOMESSAGE = KPL_HR(0x80042504);
inline constexpr HRESULT TzE_COMM_BADPATH = KPL_HR(0x80042507);
inline constexpr HRESULT TzE_COMM_NOCONNECTIONID = KPL_HR(0x80042508);
inline constexpr HRESULT TzE_COMM_DTLERROR = KPL_HR(0x80042509);
inline constexpr HRESULT TzE_COMM_NOTCONNECTED = KPL_HR(0x8004250A);
inline constexpr HRESULT TzE_BADREPLY = KPL_HR(0x8004250B);
inline constexpr HRESULT TzE_COMM_ALREADYCONNECTED = KPL_HR(0x8004250C);
inline constexpr HRESULT TzE_COMM_TIMEOUT = KPL_HR(0x8004250D);
inline constexpr HRESULT TzE_LOG_OPENFAILED = KPL_HR(0x8004250E);
inline constexpr HRESULT TzE_LOG_ALREADYON = KPL_HR(0x8004250F);
inline constexpr HRESULT TzE_LOG_ALREADYOFF = KPL_HR(0x80042510);
inline constexpr HRESULT TzE_LOG_TABLEFULL = KPL_HR(0x80042511);
inline constexpr HRESULT TzE_LOG_NOENTRY = KPL_HR(0x80042512);
inline constexpr HRESULT TzE_LOG_NOTACTIVE = KPL_HR(0x80042513);
inline constexpr HRESULT TzE_NOOBJECTPATH = KPL_HR(0x80042515);
inline constexpr HRESULT TzE_NODATARECORD = KPL_HR(0x80042516);
inline constexpr HRESULT TzE_COMM_BUFFERTOOSMALL = KPL_HR(0x80042517);
inline constexpr HRESULT TzE_BADVALUE = KPL_HR(0x80042518);
inline constexpr HRESULT TzE_NOTDETERMINED = KPL_HR(0x8004251A);
inline constexpr HRESULT TzE_COMM_NOTSTARTED = KPL_HR(0x8004251F);
inline constexpr HRESULT TzE_COMM_ALREADYSTARTED = KPL_HR(0x80042520);
inline constexpr HRESULT TzE_CONVERSION = KPL_HR(0x80042521);
inline constexpr HRESULT TzE_MSGSTATE = KPL_HR(0x80042522);
inline constexpr HRESULT TzE_NOTEMPLATE = KPL_HR(0x80042526);
inline constexpr HRESULT TzE_DATATOOLARGE = KPL_HR(0x80042527);
inline constexpr HRESULT TzE_DATASIZE = KPL_HR(0x80042528);
inline constexpr HRESULT TzE_MSGINUSE = KPL_HR(0x8004252A);
inline constexpr HRESULT TzE_REQUESTSTATUS550 = KPL_HR(0x8004252C);
inline constexpr HRESULT TzE_COMM_ADDRESSTOSELF = KPL_HR(0x8004252D);
inline constexpr HRESULT TzE_DTL_ALREADYINIT = KPL_HR(0x8004252E);
inline constexpr HRESULT TzE_COMM_SERVER138 = KPL_HR(0x80042530);
inline constexpr HRESULT TzE_NOTINITIALIZED = KPL_HR(0x80042533);
inline constexpr HRESULT TzE_DTL_INITFAILED = KPL_HR(0x80042534);
inline constexpr HRESULT TzE_COMM_SERVERERROR = KPL_HR(0x80042535);
inline constexpr HRESULT TzE_COMM_OPENFAILED = KPL_HR(0x80042536);
inline constexpr HRESULT TzE_COMM_CLOSEFAILED = KPL_HR(0x80042537);
inline constexpr HRESULT TzE_COMM_TARGETFAILED = KPL_HR(0x80042538);
inline constexpr HRESULT TzE_COMM_NODRIVER = KPL_HR(0x80042539);
inline constexpr HRESULT TzE_FRAGMENTATION = KPL_HR(0x80042544);
inline constexpr HRESULT TzE_COMM_CANCELLED = KPL_HR(0x80042547);
inline constexpr HRESULT TzE_COMM_SERVER1540 = KPL_HR(0x80042548);
inline constexpr HRESULT TzE_COMM_SERVER1541 = KPL_HR(0x80042549);
inline constexpr HRESULT TzE_COMM_SENDFAILED = KPL_HR(0x8004254D);
inline constexpr HRESULT TzE_COMM_NETWICK_EXCEPTION_HANDLED = KPL_HR(0x8004254E);
inline constexpr HRESULT TzE_INTEGRITY = KPL_HR(0x8004254F);
inline constexpr HRESULT TzE_COMM_SERVERBUSY = KPL_HR(0x80042550);
inline constexpr HRESULT TzE_UNEXPECTED = KPL_HR(0x800426FF);
inline constexpr HRESULT TzE_REQUESTSTATUS12 = KPL_HR(0x80042986);

struct TzResultCodeInfo {
  HRESULT code;
  const char* name;  // the identifier, as traces print it
};

// Every code of the layer (the pending code first), in ascending order of the failure codes.
std::span<const TzResultCodeInfo> TzResultCodes();

// The identifier of one of the layer's codes, or null for any other value.
const char* TzResultCodeName(HRESULT code);

// The 16-bit status of the plain-function request library translated into a result code. The mode says how
// a value conversion failure (statuses 528-547 but 530 and 537) is reported: 0 TzE_CONVERSION,
// 1 TzE_DATATOOLARGE, any other mode E_FAIL.
HRESULT MapRequestStatus(WORD status, int mode);
