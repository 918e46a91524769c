// The DTL entry points of the library, with C linkage: the Classic set, or the Enterprise set without the six
// Classic-only names. Entry points the stand-in does not serve (yet) answer kStatusNotServed (or nothing), and
// log the call.
#include <cstdio>
#include <cstring>

#include "Drivers.h"
#include "Edition.h"
#include "ErrorTexts.h"
#include "StandIn.h"
#include "kpl/base/types.h"
#include "kpl/kpllog.h"

using commserver::kStatusNotServed;
using commserver::StandIn;

namespace {

// The entry point's name goes into the text and to KplLog as an argument of its own. __FILE__ and
// __LINE__ always point at this helper, so the name is what tells one export from another in the
// log.
void LogNotServed(const char* name) {
  std::string text = name;
  text += ": not served by this server";
  KplLog(1, text.c_str(), __FILE__, name, __LINE__);
}

// The member pointer lets the driver id, destination id and network type exports share one lookup.
// Null is caught here because a string_view cannot be built from a null pointer. An unknown driver
// answers 0, just as a field holding 0 would.
uint16_t DriverValue(const char* name, uint16_t commserver::Driver::*field) {
  const commserver::Driver* driver = name != nullptr ? commserver::FindDriver(name) : nullptr;
  return driver != nullptr ? driver->*field : 0;
}

// Cuts the text to size - 1 bytes and always ends it with a NUL: "simulated" into 4 bytes gives
// "sim". The zero test has to come first, since size - 1 would otherwise wrap to 0xFFFFFFFF and
// let the copy run past the buffer.
void CopyText(const std::string& text, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return;
  const size_t count = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
}

// The trailing blank separates the number from the edition text that DTL_VERSION appends.
constexpr char kVersion[] = "2.57.00.14 ";
constexpr uint32_t kMaxDrivers = 16;
constexpr uint32_t kDriverListEntryTypeMax = 0xFFFF;

}  // namespace

// Expands to two statements, the second a return, so it must stand in a braced body and not behind
// an unbraced if. The return type has to take a status number, so exports that return pointers
// write these steps out themselves.
#define NOT_SERVED(name) \
  LogNotServed(#name);   \
  return kStatusNotServed

extern "C" {

KPL_EXPORT uint32_t DTL_INIT_KMO(uint32_t) { NOT_SERVED(DTL_INIT_KMO); }

// The access value is the caller's own; it is neither checked nor recorded.
KPL_EXPORT uint32_t DTL_INIT_KMO_EX(uint32_t, uint32_t, uint32_t) { return StandIn::Instance().Init(); }

KPL_EXPORT uint32_t DTL_INIT(uint32_t) { NOT_SERVED(DTL_INIT); }

KPL_EXPORT void DTL_UNINIT(uint32_t) { StandIn::Instance().Uninit(); }

// Returns what Submit returns, while the outcome is reported through completion and context. The
// unnamed pointer before lengthSlot is ignored.
KPL_EXPORT uint32_t DTL_ASA_MSG_CB(void* dtsa, uint32_t service, const uint8_t* path, const uint8_t* data,
                                   uint32_t dataLength, uint8_t* replyArea, uint32_t* replyLength, uint8_t*,
                                   uint32_t* lengthSlot, uint32_t timeoutMs, DtlCompletion completion,
                                   void* context) {
  // The values are matched by position, so their order must follow that of Submit's parameter. The
  // service is cut to its low byte: 0x14C would be sent as 0x4C.
  return StandIn::Instance().Submit({dtsa, static_cast<uint8_t>(service), path, data, dataLength, replyArea,
                                     replyLength, lengthSlot, timeoutMs, completion, context});
}

// Hands Submit the same values in the same order as DTL_ASA_MSG_CB, so the two entry points behave
// alike. A change to one list has to be made in the other too.
KPL_EXPORT uint32_t DTL_CIP_MESSAGE_SEND_CB(void* dtsa, uint32_t service, const uint8_t* path, const uint8_t* data,
                                            uint32_t dataLength, uint8_t* replyArea, uint32_t* replyLength,
                                            uint8_t*, uint32_t* lengthSlot, uint32_t timeoutMs,
                                            DtlCompletion completion, void* context) {
  return StandIn::Instance().Submit({dtsa, static_cast<uint8_t>(service), path, data, dataLength, replyArea,
                                     replyLength, lengthSlot, timeoutMs, completion, context});
}

// Synchronous: the reply data and the extended status are there when the call returns.
KPL_EXPORT uint32_t DTL_CIP_MESSAGE_SEND_W(void* dtsa, uint32_t service, const uint8_t* header, uint32_t, uint32_t,
                                           const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                           uint32_t* replyLength, uint32_t* extendedStatus, uint32_t) {
  // The unnamed arguments, the last one included, are not passed on, so nothing a caller gives
  // there can influence the wait.
  return StandIn::Instance().SendWait({dtsa, static_cast<uint8_t>(service), header, request, requestLength, reply,
                                       replyLength, extendedStatus});
}

KPL_EXPORT uint32_t DTL_ASA_OPEN(void* dtsa, const uint8_t*, uint32_t* connectionId, void* channel,
                                 const uint8_t* parameters, uint32_t, DtlConnectionStateCallback callback, uint32_t) {
  // The closing false marks an ordinary connection; the large open passes true here. Each close
  // export passes the same flag as its open, which keeps the pairs matched.
  return StandIn::Instance().Open({dtsa, connectionId, channel, parameters, callback, false});
}

KPL_EXPORT uint32_t DTL_ASA_CLOSE(uint32_t connectionId, uint32_t) {
  return StandIn::Instance().Close(connectionId, false);
}

KPL_EXPORT uint32_t DTL_CIP_LARGE_CONNECTION_OPEN(void* dtsa, const uint8_t*, uint32_t* connectionId, void* channel,
                                                  const uint8_t* parameters, uint32_t,
                                                  DtlConnectionStateCallback callback, uint32_t) {
  return StandIn::Instance().Open({dtsa, connectionId, channel, parameters, callback, true});
}

KPL_EXPORT uint32_t DTL_CIP_LARGE_CONNECTION_CLOSE(uint32_t connectionId, uint32_t) {
  return StandIn::Instance().Close(connectionId, true);
}

#ifndef COMMSERVER_ENTERPRISE
// Failure is told twice: by the null result and, if the caller gave a place for it, by the error
// code. A caller that passes no error pointer still has the null to go by.
KPL_EXPORT void* DTL_CreateTargetFromPathObject(void*, uint32_t* error) {
  LogNotServed("DTL_CreateTargetFromPathObject");
  if (error != nullptr) *error = kStatusNotServed;
  return nullptr;
}
KPL_EXPORT void* DTL_CreateTarget(uint32_t* error) {
  LogNotServed("DTL_CreateTarget");
  if (error != nullptr) *error = kStatusNotServed;
  return nullptr;
}
KPL_EXPORT uint32_t DTL_GetTargetType(void*, uint16_t*) { NOT_SERVED(DTL_GetTargetType); }
KPL_EXPORT uint32_t DTL_SetTargetPlcFamily(void*, uint16_t) { NOT_SERVED(DTL_SetTargetPlcFamily); }
KPL_EXPORT uint32_t DTL_C_CONNECT(uint32_t, const char*, uint32_t) { return StandIn::Instance().Connect(); }
// Synchronous: the reply frame (from its byte 4) and the PCCC status are there when the call returns.
KPL_EXPORT uint32_t DTL_PCCC_MSG(const uint32_t* target, uint32_t command, const uint8_t* frame, uint32_t length,
                                 uint8_t* reply, uint32_t* replyLength, uint32_t* pcccStatus, uint32_t,
                                 uint32_t transaction) {
  // The eighth argument is skipped, so transaction, the ninth, is the eighth value in this list.
  // Keep that gap in mind when matching the signature to the fields.
  return StandIn::Instance().PcccMessage(
      {target, command, frame, length, reply, replyLength, pcccStatus, transaction});
}
#endif

// A C++ exception the server's path service raises passes to the caller, as the real library's do.
KPL_EXPORT void* DTL_CreateTargetFromPathString(const char* path, uint32_t* error, uint32_t) {
  return StandIn::Instance().CreateTarget(path, error);
}
KPL_EXPORT void DTL_DestroyTarget(void* target) { StandIn::Instance().DestroyTarget(target); }
// The signature carries no buffer size, so the caller has to provide room for the whole text. The
// same holds for the driver name and the top path, which differ only in the TargetText selector.
KPL_EXPORT uint32_t DTL_GetTargetSrvrName(void* target, char* buffer) {
  return StandIn::Instance().ReadTargetText(target, buffer, StandIn::TargetText::Server);
}
KPL_EXPORT uint32_t DTL_GetTargetDrvrName(void* target, char* buffer) {
  return StandIn::Instance().ReadTargetText(target, buffer, StandIn::TargetText::Driver);
}
KPL_EXPORT uint32_t DTL_GetTargetPlcFamily(void*, uint16_t*) { NOT_SERVED(DTL_GetTargetPlcFamily); }
KPL_EXPORT uint32_t DTL_GetTargetSrcNetType(void*, uint16_t*) { NOT_SERVED(DTL_GetTargetSrcNetType); }
KPL_EXPORT uint32_t DTL_GetTargetDstNetType(void*, uint16_t*) { NOT_SERVED(DTL_GetTargetDstNetType); }
KPL_EXPORT uint32_t DTL_GetTargetTopPathString(void* target, char* buffer) {
  return StandIn::Instance().ReadTargetText(target, buffer, StandIn::TargetText::TopPath);
}
// There is no error argument here, so the null result is the caller's only sign that no text is
// available.
KPL_EXPORT const char* DTL_GetTargetTopPathStringPtr(void*) {
  LogNotServed("DTL_GetTargetTopPathStringPtr");
  return nullptr;
}
KPL_EXPORT uint32_t DTL_GetTargetSize(void* target, uint16_t* size) { return StandIn::Instance().TargetSize(target, size); }

#ifndef COMMSERVER_WITHOUT_DTSA_FROM_TARGET
KPL_EXPORT void* DTL_CreateDtsaFromTarget(void* target, uint32_t* error) {
  return StandIn::Instance().CreateDtsaFromTarget(target, error);
}
#endif

KPL_EXPORT void* DTL_CreateDtsa() { return StandIn::Instance().CreateDtsa(); }
KPL_EXPORT uint32_t DTL_OpenDtsa(void* dtsa) { return StandIn::Instance().OpenDtsa(dtsa); }
KPL_EXPORT uint32_t DTL_CloseDtsa(void* dtsa) { return StandIn::Instance().CloseDtsa(dtsa); }
KPL_EXPORT void DTL_DestroyDtsa(void* dtsa) { StandIn::Instance().DestroyDtsa(dtsa); }
KPL_EXPORT uint32_t DTL_SetDtsaPathData(void*, const uint8_t*, uint32_t) { NOT_SERVED(DTL_SetDtsaPathData); }
KPL_EXPORT uint32_t DTL_SetDtsaPathLength(void*, uint32_t) { NOT_SERVED(DTL_SetDtsaPathLength); }
KPL_EXPORT uint32_t DTL_GetNetwickDriverID(void*, uint32_t*) { NOT_SERVED(DTL_GetNetwickDriverID); }

#ifndef COMMSERVER_WITHOUT_DRIVER_ID
KPL_EXPORT uint16_t DTL_GetDriverIDByDriverName(const char* name) {
  return DriverValue(name, &commserver::Driver::driverId);
}
#endif
KPL_EXPORT uint16_t DTL_GetDstDriverIDByDriverName(const char* name) {
  return DriverValue(name, &commserver::Driver::destinationId);
}
KPL_EXPORT uint16_t DTL_GetNetworkTypeByDriverName(const char* name) {
  return DriverValue(name, &commserver::Driver::networkType);
}
// Asks the StandIn instance instead of using DriverValue, whose 16-bit result could not carry a
// signed 32-bit handle.
KPL_EXPORT int32_t DTL_GetHandleByDriverName(const char* name) { return StandIn::Instance().HandleByDriverName(name); }

// Only checks its arguments: type 0xFFFF answers 0, 0x10000 answers 25, and so does a null list.
// Nothing is written to the list and the type is not kept.
KPL_EXPORT uint32_t DTL_SetDriverListEntryType(uint8_t* list, uint32_t type) {
  return list != nullptr && type <= kDriverListEntryTypeMax ? 0 : commserver::kStatusBadArgument;
}

// Each 64-byte entry: handle u32 @0, network type u16 @4, driver id u16 @6, destination id u16 @8, name @28.
KPL_EXPORT uint32_t DTL_DRIVER_LIST_EX(uint8_t* list, uint32_t* count, uint32_t) {
  // Both ways of calling write through count, so it is required even when list is null.
  if (count == nullptr) return commserver::kStatusBadArgument;
  const auto drivers = commserver::Drivers();
  // A null list asks for the number of drivers only. A caller can size its buffer from that, at 64
  // bytes a driver, and call again.
  if (list == nullptr) {
    *count = static_cast<uint32_t>(drivers.size());
    return 0;
  }
  // On entry count is the room in entries, on return the number written. With room for 2 and 5
  // drivers, 2 are written and the status is still 0, so a cut list has to be noticed by comparing
  // with the size query.
  const uint32_t written = std::min<uint32_t>(*count, static_cast<uint32_t>(drivers.size()));
  for (uint32_t i = 0; i < written; ++i) {
    uint8_t* entry = list + size_t{i} * dtl::kDriverListEntrySize;
    // Clears what the copies below do not reach: bytes 10 to 27 and the rest of the name field.
    // The caller's old buffer content would show there otherwise.
    std::memset(entry, 0, dtl::kDriverListEntrySize);
    const auto& driver = drivers[i];
    // The list is a plain byte buffer that need not be aligned for these fields, hence memcpy
    // instead of assignments through a cast pointer. The values land in the machine's own byte
    // order.
    std::memcpy(entry, &driver.handle, 4);
    std::memcpy(entry + 4, &driver.networkType, 2);
    std::memcpy(entry + 6, &driver.driverId, 2);
    std::memcpy(entry + 8, &driver.destinationId, 2);
    // With the name at 28 in a 64-byte entry, 36 bytes remain: at most 35 characters and the NUL.
    // Longer names are cut.
    CopyText(driver.name, reinterpret_cast<char*>(entry + dtl::kDriverListNameOffset),
             dtl::kDriverListEntrySize - dtl::kDriverListNameOffset);
  }
  *count = written;
  return 0;
}

KPL_EXPORT uint32_t DTL_DRIVER_OPEN(uint32_t driverId, const char* name, uint32_t) {
  return StandIn::Instance().DriverOpen(driverId, name);
}
KPL_EXPORT uint32_t DTL_DRIVER_CLOSE(uint32_t driverId, uint32_t) { return StandIn::Instance().DriverClose(driverId); }
// A fixed 16, not tied to the number of entries Drivers() returns; DTL_DRIVER_LIST_EX with a null
// list gives that number.
KPL_EXPORT uint32_t DTL_MaxDrivers() { return kMaxDrivers; }

KPL_EXPORT uint32_t DTL_VERSION(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return commserver::kStatusBadArgument;
  CopyText(std::string(kVersion) + (commserver::kEnterprise ? "Enterprise simulated server\nsimulated network"
                                                            : "Classic simulated server\nsimulated network"),
           buffer, size);
  return 0;
}

KPL_EXPORT uint32_t DTL_ERROR_S(uint32_t code, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return commserver::kStatusBadArgument;
  // Every code yields some text, because ErrorText formats those its table lacks. Only a null or
  // empty buffer makes this call fail.
  CopyText(commserver::ErrorText(code), buffer, size);
  return 0;
}

// Non-zero with the route length for a path DTSA; 0 with an error code otherwise.
KPL_EXPORT int32_t Dtsa_GetPathLength(void* dtsa, uint32_t* length, uint32_t* error) {
  uint32_t kind = 0, pathLength = 0;
  if (dtsa != nullptr) {
    // The DTSA arrives as an untyped block, so its fields are read by offset, and memcpy makes no
    // demand on its alignment.
    std::memcpy(&kind, static_cast<const uint8_t*>(dtsa) + dtl::kDtsaKindOffset, 4);
    std::memcpy(&pathLength, static_cast<const uint8_t*>(dtsa) + dtl::kDtsaPathLengthOffset, 4);
  }
  // Here 0 means failure and 1 success, the reverse of the exports that return a status. On
  // failure length is left untouched, so the caller must test the result before using it.
  if (kind != dtl::kDtsaPath || length == nullptr) {
    if (error != nullptr) *error = dtl::kBadAsaPath;
    return 0;
  }
  *length = pathLength;
  return 1;
}

KPL_EXPORT const uint8_t* Dtsa_GetPathDataPtr(void*) {
  LogNotServed("Dtsa_GetPathDataPtr");
  return nullptr;
}
KPL_EXPORT uint32_t DTL_GET_DTSA_SIZE_MAX() { NOT_SERVED(DTL_GET_DTSA_SIZE_MAX); }

}  // extern "C"
