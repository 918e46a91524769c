// The browse targets of the stand-in server: made from path texts, read by their accessors, turned into
// DTSAs, and the synchronous request that identifies a target's device.
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Drivers.h"
#include "ErrorTexts.h"
#include "StandIn.h"
#include "TargetRecords.h"

namespace commserver {
namespace {

// Goes through memcpy because a field's offset in the byte block need not be aligned for a 32-bit
// access. The bytes are in host order, which LoadTargetU32 expects.
void StoreTargetU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

uint32_t LoadTargetU32(const uint8_t* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Cuts a long text at kTargetTextBuffer - 1 characters and terminates it in every case. No buffer
// size is passed, so the caller's buffer must hold kTargetTextBuffer bytes.
void CopyTargetText(const std::string& text, char* buffer) {
  const size_t count = std::min<size_t>(text.size(), dtl::kTargetTextBuffer - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
}

}  // namespace

// Builds the record in a vector and hands out a malloc'd copy, which stays the server's to free
// through DestroyTarget. A null path leaves the status at kStatusBadArgument.
void* StandIn::CreateTarget(const char* path, uint32_t* error) {
  uint32_t status = kStatusBadArgument;
  std::vector<uint8_t> record;
  {
    // The generation and the test switches are read under the lock. This scope must end before the
    // second guard below, since a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> guard(lock_);
    if (throwOnTarget_) {
      // Cleared before the throw, so that one call fails and the next works. Unwinding releases
      // the lock.
      throwOnTarget_ = false;
      throw std::runtime_error("browse target: the server's path service failed");
    }
    if (path != nullptr) status = MakeTargetRecord(path, targetGeneration_, incompleteTargets_, record);
  }
  if (error != nullptr) *error = status;
  if (status != dtl::kOk) return nullptr;
  void* target = std::malloc(record.size());
  if (target == nullptr) return nullptr;
  std::memcpy(target, record.data(), record.size());
  std::lock_guard<std::mutex> guard(lock_);
  // The set is how DestroyTarget tells the blocks made here from copies a user made of them.
  targets_.insert(target);
  return target;
}

void StandIn::DestroyTarget(void* target) {
  std::lock_guard<std::mutex> guard(lock_);
  if (targets_.erase(target) == 0) return;  // not ours (a user's copy) or destroyed already: nothing to free
  std::free(target);
}

uint32_t StandIn::TargetSize(void* target, uint16_t* size) {
  // The null test comes first because `*size` is bound to a reference in the call. The size
  // reported leaves out the record's last four bytes.
  if (size == nullptr || !ReadTargetSize(target, *size)) return kStatusBadArgument;
  return dtl::kOk;
}

uint32_t StandIn::ReadTargetText(void* target, char* buffer, TargetText which) {
  TargetView view;
  // Only the record's bytes are checked, not the set of live targets, so a copy reads like the
  // original.
  if (buffer == nullptr || !ReadTargetRecord(target, view)) return kStatusBadArgument;
  CopyTargetText(which == TargetText::Server ? view.server
                 : which == TargetText::Driver ? view.driverName
                                               : view.topPath,
                 buffer);
  return dtl::kOk;
}

void* StandIn::CreateDtsaFromTarget(void* target, uint32_t* error) {
  TargetView view;
  uint32_t status = dtl::kOk;
  if (!ReadTargetRecord(target, view)) {
    status = kStatusBadArgument;
  } else {
    std::lock_guard<std::mutex> guard(lock_);
    // RetireTargets raises the server's number, so a target stamped 3 is refused once the number
    // is 4. Its texts can still be read.
    if (view.generation != targetGeneration_) status = dtl::kBadPathToTarget;
  }
  if (error != nullptr) *error = status;
  if (status != dtl::kOk) return nullptr;
  // Zeroed memory, so the bytes behind a short route are zero. ReadTargetRecord has already
  // refused a route longer than kDtsaMaxPath.
  auto* dtsa = static_cast<uint8_t*>(std::calloc(1, dtl::kDtsaClassicSize));
  if (dtsa == nullptr) return nullptr;
  StoreTargetU32(dtsa + dtl::kDtsaKindOffset, dtl::kDtsaPath);
  StoreTargetU32(dtsa + dtl::kDtsaDriverOffset, view.driver);
  StoreTargetU32(dtsa + dtl::kDtsaPathLengthOffset, static_cast<uint32_t>(view.route.size()));
  std::memcpy(dtsa + dtl::kDtsaPathOffset, view.route.data(), view.route.size());
  std::lock_guard<std::mutex> guard(lock_);
  dtsas_.insert(dtsa);
  return dtsa;
}

// Opens nothing and keeps no record of the call: the answer depends only on whether the DTSA's
// driver is held at this moment.
uint32_t StandIn::OpenDtsa(void* dtsa) {
  if (dtsa == nullptr) return kStatusBadArgument;
  const uint32_t driver = LoadTargetU32(static_cast<const uint8_t*>(dtsa) + dtl::kDtsaDriverOffset);
  std::lock_guard<std::mutex> guard(lock_);
  return heldDrivers_.count(driver) != 0 ? dtl::kDriverHeldOpen : dtl::kOk;
}

uint32_t StandIn::DriverOpen(uint32_t, const char* name) {
  return name != nullptr && FindDriver(name) != nullptr ? dtl::kOk : uint32_t{158};
}

// Ends a hold made by HoldDriverOpen, which lets OpenDtsa succeed again. An id that is not held is
// accepted too.
uint32_t StandIn::DriverClose(uint32_t driverId) {
  std::lock_guard<std::mutex> guard(lock_);
  heldDrivers_.erase(driverId);
  return dtl::kOk;
}

// Holds the lock from the checks to the log entry, so requests are answered one at a time. A
// request refused by the checks is neither counted nor logged.
uint32_t StandIn::SendWait(const WaitRequest& w) {
  if (w.dtsa == nullptr || w.path == nullptr || w.reply == nullptr || w.replyLength == nullptr ||
      w.extendedStatus == nullptr || (w.data == nullptr && w.dataLength != 0))
    return kStatusBadArgument;
  std::lock_guard<std::mutex> guard(lock_);
  const auto* dtsa = static_cast<const uint8_t*>(w.dtsa);
  LoggedRequest entry;
  entry.header.dtsaKind = LoadTargetU32(dtsa + dtl::kDtsaKindOffset);
  entry.header.service = w.service;
  const uint32_t routeLength = LoadTargetU32(dtsa + dtl::kDtsaPathLengthOffset);
  // The length comes from the caller's block and must be checked before it bounds the copy of the
  // route below.
  if (entry.header.dtsaKind != dtl::kDtsaPath || routeLength > dtl::kDtsaMaxPath) return dtl::kBadAsaPath;
  entry.header.driver = LoadTargetU32(dtsa + dtl::kDtsaDriverOffset);
  entry.route.assign(dtsa + dtl::kDtsaPathOffset, dtsa + dtl::kDtsaPathOffset + routeLength);
  if (!DecodeRoute(entry.route)) return dtl::kBadAsaPath;
  // The first byte counts 16-bit words: 02 20 01 24 01 gives a path of four bytes.
  entry.path.assign(w.path + 1, w.path + 1 + 2 * size_t{w.path[0]});
  if (w.dataLength != 0) entry.data.assign(w.data, w.data + w.dataLength);

  const FaultSet faults = TakeFaults(++counters_.requests);
  const auto fault = [&faults](uint32_t kind) -> const Fault* {
    const auto it = faults.find(kind);
    return it != faults.end() ? &it->second : nullptr;
  };
  uint32_t status = dtl::kOk;
  devicesim::CipAnswer answer;
  bool timedOut = false, routeFailed = false;
  // A submit fault wins over a raw reply, and with either one the device is not asked. After a
  // submit fault the answer stays empty, so the reply length becomes 0.
  if (const Fault* f = fault(kCsFaultSubmitReturn)) {
    status = f->value;
  } else if (const Fault* raw = fault(kCsFaultRawReply)) {
    answer = DecodeReply(raw->bytes).value_or(devicesim::CipAnswer{});
  } else {
    answer = Answer(entry.header.driver, entry.route, w.service, entry.path, entry.data, timedOut, routeFailed);
  }
  if (status == dtl::kOk) {
    // A timeout is tested before the general status. Otherwise general status 1 becomes
    // kCipErrorFlag | 1.
    status = timedOut ? dtl::kTargetNotAnswering
                      : (answer.generalStatus == 0 ? dtl::kOk : dtl::kCipErrorFlag | answer.generalStatus);
  }
  if (timedOut) answer = {};
  *w.extendedStatus = answer.extendedStatus.empty() ? 0 : answer.extendedStatus.front();
  // The length word is the room on entry and the count on return, so it is read before it is
  // overwritten. With room for 100 bytes, an answer of 120 is cut to 100.
  const uint32_t room = *w.replyLength;
  const size_t count = std::min<size_t>(answer.data.size(), room);
  if (count != 0) std::memcpy(w.reply, answer.data.data(), count);
  *w.replyLength = static_cast<uint32_t>(count);
  entry.routeFailed = routeFailed;
  // The log entry is encoded from the whole answer, not from the part that fitted the caller's
  // room.
  entry.reply = EncodeReply(w.service, answer);
  entry.header.status = status;
  log_.push_back(std::move(entry));
  return status;
}

void StandIn::RetireTargets() {
  // Frees nothing: retired targets stay in the set, and DestroyTarget still releases them.
  std::lock_guard<std::mutex> guard(lock_);
  ++targetGeneration_;
}

void StandIn::SetIncompleteTargets(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  incompleteTargets_ = on;
}

void StandIn::ThrowOnNextTarget() {
  std::lock_guard<std::mutex> guard(lock_);
  // Stays armed until the next CreateTarget, even one with a null path, because the throw comes
  // before the path is looked at.
  throwOnTarget_ = true;
}

void StandIn::HoldDriverOpen(uint32_t driverId) {
  std::lock_guard<std::mutex> guard(lock_);
  heldDrivers_.insert(driverId);
}

}  // namespace commserver
