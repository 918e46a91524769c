/*
 * Answers the library's calls from a simulated device network. Submit copies a request out of the
 * caller's DTSA, works out the answer at once under lock_, and delivers it through a completion
 * that runs inline, on the completer after a delay, or as cancelled. Submit and PcccMessage number
 * their requests from one counter, and faults set for a number are taken out to spoil that
 * request's answer, status or timing. Connections made by Open lend their driver and route to
 * later requests and keep the counts signed requests must exceed. Completions call out to the
 * caller, so inline ones run only once lock_ is released.
 */
#include "StandIn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Drivers.h"
#include "MultipleServices.h"
#include "SignedRequests.h"
#include "ErrorTexts.h"
#include "devicesim/NetworkLoader.h"
#include "kpl/kpllog.h"

namespace commserver {
namespace {

constexpr int kLogError = 1;
constexpr uint8_t kPrivilegeViolation = 0x0F;
// Extended status that goes with kPrivilegeViolation when a signed request's trailer does not
// hold.
constexpr uint16_t kSignatureRefused = 0x020F;
constexpr uint32_t kPcccTargetKind = 2;
constexpr uint32_t kPcccTargetNetwork = 248;
constexpr uint32_t kPcccLastTransaction = 31;
constexpr uint8_t kPcccIllegalCommand = 0x10;
constexpr uint32_t kStatusAlreadyConnected = 47;

// Copied bytewise because the fields sit at byte offsets in a caller's buffer, where a direct
// 32-bit read could be misaligned. The value is in the host's byte order.
uint32_t LoadU32(const uint8_t* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void StoreU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

void LogFailure(const char* what) { KplLog(kLogError, what, __FILE__, "commserver", __LINE__); }

// The status a reply completes with: 0 for success, the CIP error flag with the general status otherwise.
uint32_t ReplyStatus(const devicesim::CipAnswer& answer) {
  // A general status of 0x08, for example, completes as kCipErrorFlag | 0x08. The extended status
  // is not in this value; it travels in the reply area.
  return answer.generalStatus == 0 ? dtl::kOk : dtl::kCipErrorFlag | answer.generalStatus;
}

}  // namespace

StandIn& StandIn::Instance() {
  static StandIn instance;
  return instance;
}

// The default network is built at its first use: drivehost's --network and tests usually replace it first.
StandIn::StandIn() = default;

devicesim::Network& StandIn::OwnNetwork() {
  if (!network_) network_ = devicesim::MakeDefaultNetwork();
  return *network_;
}

StandIn::~StandIn() {
  // The library is being unloaded: no caller is left, so the held completions are cancelled here, unlocked,
  // after the queued ones. Handing them to the completer could start its thread while the loader holds its
  // lock, and that thread's first use of thread-local data waits for the same lock the join below waits on.
  completer_.CancelAll();
  for (auto& work : heldCompletions_) work(false);
  heldCompletions_.clear();
  // Overwrites the key's bytes before the vector gives its memory back.
  std::fill(signingKey_.begin(), signingKey_.end(), uint8_t{0});
}

uint32_t StandIn::Init() {
  std::lock_guard<std::mutex> guard(lock_);
  ++counters_.initCalls;
  // The first Init succeeds whatever initAnswer_ says; a scripted answer takes effect only from
  // the second call on.
  if (counters_.initNesting == 0) {
    counters_.initNesting = 1;
    return dtl::kOk;
  }
  const uint32_t answer = initAnswer_ != 0 ? initAnswer_ : dtl::kAlreadyInitialised;
  // Only an answer that counts as initialised adds a level. After a scripted error the caller owes
  // no Uninit, so the nesting must stay as it was.
  if (answer == dtl::kAlreadyInitialised || answer == dtl::kOk) ++counters_.initNesting;
  return answer;
}

void StandIn::Uninit() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++counters_.uninitCalls;
    // A surplus Uninit is counted but changes nothing, which keeps the unsigned nesting from
    // wrapping below 0.
    if (counters_.initNesting == 0) return;
    if (--counters_.initNesting != 0) return;
  }
  // The last user is gone: every request still pending completes (cancelled) and the thread ends.
  ReleaseHeldCompletions(Completer::kNever);
  // Must run without lock_, since each cancelled request takes it to mark its log entry, and
  // before the connections are cleared.
  completer_.CancelAll();
  std::lock_guard<std::mutex> guard(lock_);
  connections_.clear();
  pccc_.Reset();
  pcccConnected_ = false;
}

// Takes the faults for one request out of the table, so each set applies once. Key 0 is read first
// and emplace keeps what is already there: if both 0 and 7 hold a delay, request 7 gets the one
// stored under 0. Real numbers start at 1, as the counter is raised before use.
StandIn::FaultSet StandIn::TakeFaults(uint32_t number) {
  FaultSet taken;
  for (const uint32_t key : {0u, number}) {
    const auto it = faults_.find(key);
    if (it == faults_.end()) continue;
    for (auto& [kind, fault] : it->second) taken.emplace(kind, std::move(fault));
    faults_.erase(it);
  }
  return taken;
}

// Follows the route first and decodes the request path only at its end, so a bad path behind a
// broken route reports the route. An Empty outcome sets timedOut with a blank answer; any other
// failure sets routeFailed and carries the router's extended status. Both flags are cleared on
// entry, so after several calls they describe the last one.
devicesim::CipAnswer StandIn::Answer(uint32_t driver, const Bytes& route, uint8_t service, const Bytes& path,
                                     const Bytes& data, bool& timedOut, bool& routeFailed) {
  timedOut = false;
  routeFailed = false;
  const auto hops = DecodeRoute(route);
  const Driver* known = FindDriverByHandle(driver);
  const devicesim::RouteEnd end =
      OwnNetwork().FollowRoute(known != nullptr ? known->name : "", hops ? *hops : std::vector<devicesim::RouteHop>{});
  switch (end.outcome) {
    case devicesim::RouteOutcome::Empty: timedOut = true; return {};
    case devicesim::RouteOutcome::Reached: break;
    default:
      routeFailed = true;
      return devicesim::CipAnswer{devicesim::cip_code::kConnectionFailure, {end.extendedStatus}, {}};
  }
  const auto decoded = DecodeRequestPath(path);
  if (!decoded) return devicesim::CipAnswer{devicesim::cip_code::kPathSegmentError, {}, {}};
  const devicesim::CipRequest request{service, decoded->classId, decoded->instance, decoded->hasAttribute,
                                      decoded->attribute, data};
  return OwnNetwork().Execute(end.path, end.entryPort, request);
}

devicesim::CipAnswer StandIn::AnswerFragment(const LoggedRequest& entry, const Bytes& fragment, uint32_t room,
                                            bool& timedOut, bool& routeFailed, const WholeRequestSeal* seal) {
  // One transfer at a time per target: the driver, the connection (0 unconnected) and the route.
  std::string target = std::to_string(entry.header.driver) + "/" + std::to_string(entry.header.connectionId) + "/";
  // Driver 5, unconnected, gives "5/0/" and then the raw route bytes. The slashes keep 1 and 23
  // apart from 12 and 3, and the route comes last because its bytes can hold any value.
  target.append(entry.route.begin(), entry.route.end());
  // Cleared here as well as in Answer, because a fragment that does not complete its request never
  // reaches the callback.
  timedOut = false;
  routeFailed = false;
  return blockCommands_.Take(
      target, fragment, room,
      [&](uint8_t service, const Bytes& path, const Bytes& data) {
        return Answer(entry.header.driver, entry.route, service, path, data, timedOut, routeFailed);
      },
      seal);
}

void StandIn::SetBlockReplyEndless(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  blockCommands_.SetEndlessParts(on);
}

void StandIn::ScriptBlockReply(const Bytes& reply) {
  std::lock_guard<std::mutex> guard(lock_);
  blockCommands_.ScriptNextReply(reply);
}

void StandIn::SetBlockAnswerData(std::optional<Bytes> data) {
  std::lock_guard<std::mutex> guard(lock_);
  blockCommands_.AnswerEveryRequest(std::move(data));
}

// An index past the last request gives empty bytes instead of failing.
Bytes StandIn::BlockRequest(uint32_t index) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto& requests = blockCommands_.Requests();
  return index < requests.size() ? requests[index] : Bytes{};
}

// The return value only says whether the request was taken; its outcome comes through the
// completion. When anything but kOk is returned the completion is not called. The caller's path
// and data are copied here, but the reply area and both length fields are written later, so they
// must stay valid until the completion runs.
uint32_t StandIn::Submit(const Submission& s) {
  if (s.dtsa == nullptr || s.path == nullptr || s.replyArea == nullptr || s.replyLength == nullptr ||
      s.lengthSlot == nullptr || s.completion == nullptr || (s.data == nullptr && s.dataLength != 0)) {
    LogFailure("DTL_ASA_MSG_CB: a null argument");
    return kStatusBadArgument;
  }
  std::unique_lock<std::mutex> guard(lock_);
  const auto* dtsa = static_cast<const uint8_t*>(s.dtsa);
  LoggedRequest entry;
  entry.header.dtsaKind = LoadU32(dtsa + dtl::kDtsaKindOffset);
  entry.header.service = s.service;
  if (entry.header.dtsaKind == dtl::kDtsaPath) {
    const uint32_t length = LoadU32(dtsa + dtl::kDtsaPathLengthOffset);
    // Checked before the copy below, so a bad length cannot make it read beyond the DTSA's path
    // field.
    if (length > dtl::kDtsaMaxPath) return dtl::kBadAsaPath;
    entry.header.driver = LoadU32(dtsa + dtl::kDtsaDriverOffset);
    entry.route.assign(dtsa + dtl::kDtsaPathOffset, dtsa + dtl::kDtsaPathOffset + length);
  } else if (entry.header.dtsaKind == dtl::kDtsaConnection) {
    entry.header.connectionId = LoadU32(dtsa + dtl::kDtsaConnectionOffset);
    const auto connection = connections_.find(entry.header.connectionId);
    if (connection == connections_.end()) return kStatusUnknownConnection;
    // A connected request has no route of its own; it uses the driver and route its connection was
    // opened with.
    entry.header.driver = connection->second.driver;
    entry.route = connection->second.route;
  } else {
    return dtl::kBadAsaPath;
  }
  if (!DecodeRoute(entry.route)) return dtl::kBadAsaPath;
  // The size byte counts 16-bit words: a value of 3 takes the 6 bytes after it.
  entry.path.assign(s.path + 1, s.path + 1 + 2 * size_t{s.path[0]});
  if (s.dataLength != 0) entry.data.assign(s.data, s.data + s.dataLength);

  // Numbered only after the checks above, so a refused call neither uses up a number nor takes the
  // faults waiting for the next request.
  const uint32_t number = ++counters_.requests;
  FaultSet faults = TakeFaults(number);
  const auto fault = [&faults](uint32_t kind) -> const Fault* {
    const auto it = faults.find(kind);
    return it != faults.end() ? &it->second : nullptr;
  };
  // The request is logged with the scripted status but never reaches the network, and no
  // completion follows.
  if (const Fault* f = fault(kCsFaultSubmitReturn)) {
    entry.header.status = f->value;
    log_.push_back(std::move(entry));
    return f->value;
  }

  bool timedOut = false, routeFailed = false;
  devicesim::CipAnswer answer;
  const auto connection = connections_.find(entry.header.connectionId);
  const bool signedRequest = entry.header.dtsaKind == dtl::kDtsaConnection && !signingKey_.empty() &&
                             IsSignedService(s.service) && connection != connections_.end();
  // A raw reply goes before every other way of answering: nothing is executed, and on a connection
  // the signed count does not advance.
  if (const Fault* f = fault(kCsFaultRawReply)) {
    answer = DecodeReply(f->bytes).value_or(devicesim::CipAnswer{});
  } else if (signedRequest) {
    answer = AnswerSigned(connection->second, entry, *s.replyLength, faults, timedOut, routeFailed);
  } else if (IsBlockCommandFragment(s.service, entry.path)) {
    answer = AnswerFragment(entry, entry.data, *s.replyLength, timedOut, routeFailed);
  } else if (IsMultipleServicePacket(s.service, entry.path)) {
    answer = AnswerMultipleServices(entry.data, *s.replyLength, [&](uint8_t service, const Bytes& path, const Bytes& data) {
      return Answer(entry.header.driver, entry.route, service, path, data, timedOut, routeFailed);
    });
    // When the node was not reached there is no device to build a packet reply, so the whole
    // packet is answered once more as a single request and gets the plain time-out or router's
    // error.
    if (timedOut || routeFailed)
      answer = Answer(entry.header.driver, entry.route, s.service, entry.path, entry.data, timedOut, routeFailed);
  } else {
    answer = Answer(entry.header.driver, entry.route, s.service, entry.path, entry.data, timedOut, routeFailed);
  }
  uint32_t status = timedOut ? dtl::kTimedOut : ReplyStatus(answer);
  if (timedOut) answer = {};
  // A forced status comes without reply data and replaces a time-out or route failure too.
  if (const Fault* f = fault(kCsFaultCompletionStatus)) {
    status = f->value;
    answer = {};
    routeFailed = false;
  }
  entry.routeFailed = routeFailed;
  // Encoded before truncation, delay and the fit to the caller's room, so the log keeps the full
  // answer even when the caller receives less.
  entry.reply = EncodeReply(s.service, answer);
  // Shortens the data but leaves the status alone, so the caller sees a success with too few
  // bytes.
  if (const Fault* f = fault(kCsFaultTruncateReply); f && f->value < answer.data.size()) answer.data.resize(f->value);

  uint64_t delay = 0;
  if (const Fault* f = fault(kCsFaultDelay)) {
    delay = f->value;
    // With a time-out of 500 ms and a delay of 800, the request completes at 500 as timed out and
    // without data. A time-out of 0 sets no limit.
    if (s.timeoutMs != 0 && delay >= s.timeoutMs) {
      delay = s.timeoutMs;
      status = dtl::kTimedOut;
      answer = {};
    }
  }
  // Replaces the delay without the time-out check above, so a reply can arrive with its data after
  // the caller's time-out.
  if (const Fault* f = fault(kCsFaultLateCompletion)) delay = f->value;
  // Comes last so that it overrides both delays; such a request ends only when it is cancelled.
  if (fault(kCsFaultNeverComplete)) delay = Completer::kNever;
  const uint32_t overstate = fault(kCsFaultOverstateLength) ? fault(kCsFaultOverstateLength)->value : 0;

  // The reply area holds the extended status words, then the data, never more than the room preset.
  const uint32_t room = *s.replyLength;
  Bytes extended;
  for (const uint16_t word : answer.extendedStatus) {
    // Low byte first: 0x0107 is stored as 07 01.
    extended.push_back(static_cast<uint8_t>(word & 0xFF));
    extended.push_back(static_cast<uint8_t>(word >> 8));
  }
  Bytes data = std::move(answer.data);
  // Cut to whole words: a room of 5 keeps 4 bytes of extended status. This also keeps the
  // subtraction below from going under 0.
  if (extended.size() > room) extended.resize(room & ~1u);
  if (data.size() > room - extended.size()) {
    data.resize(room - extended.size());
    // With a room of 20 and one extended word, 18 data bytes fit and the rest is dropped. Only a
    // success turns into a partial transfer; an earlier error is the more useful status and stays.
    if (status == dtl::kOk) status = dtl::kCipErrorFlag | devicesim::cip_code::kPartialTransfer;
  }
  entry.header.status = status;
  // Remembered so that a cancelled completion can correct the status logged for its own request.
  const size_t index = log_.size();
  log_.push_back(std::move(entry));

  // `due` is false when the request is cancelled: the reply area is then left untouched and both
  // lengths become 0. Otherwise the extended words go first, the data right behind them, and the
  // length slot tells where one ends. `overstate` raises only the reported length; no extra bytes
  // are written.
  auto work = [this, s, extended = std::move(extended), data = std::move(data), status, overstate, index](bool due) {
    uint32_t delivered = status;
    if (due) {
      if (!extended.empty()) std::memcpy(s.replyArea, extended.data(), extended.size());
      if (!data.empty()) std::memcpy(s.replyArea + extended.size(), data.data(), data.size());
      *s.lengthSlot = static_cast<uint32_t>(extended.size());
      *s.replyLength = static_cast<uint32_t>(data.size()) + overstate;
    } else {
      delivered = dtl::kCancelled;
      *s.lengthSlot = 0;
      *s.replyLength = 0;
      // Taken only on the cancelled path, so whoever cancels must not hold lock_.
      std::lock_guard<std::mutex> guard(lock_);
      if (index < log_.size()) log_[index].header.status = delivered;
    }
    // Called last, when the lengths are in place, and outside the lock above, so the callback may
    // enter this object again.
    s.completion(s.context, delivered);
  };
  // Holding goes before synchronous delivery, and neither applies to a request with a delay.
  // Reports from Open and Close are not held.
  if (holdCompletions_ && delay == 0) {
    heldCompletions_.push_back(std::move(work));
  } else if (synchronous_ && delay == 0) {
    // The mutex is not recursive: a completion that submits its next request would deadlock if
    // this were still held.
    guard.unlock();
    work(true);
  } else {
    completer_.Post(delay, std::move(work));
  }
  return dtl::kOk;
}

// Checks the trailer, carries out the inner request and signs the reply with the request's count.
// The caller holds lock_, and `connection` is the stored entry, so the counts raised here last to
// the next request.
devicesim::CipAnswer StandIn::AnswerSigned(Connection& connection, const LoggedRequest& entry, uint32_t room,
                                           const FaultSet& faults, bool& timedOut, bool& routeFailed) {
  const uint8_t service = static_cast<uint8_t>(entry.header.service);
  // The hash covers the request as sent, so its front is put together again from the parsed parts;
  // a 4-byte path gets the size byte 2.
  Bytes request{service, static_cast<uint8_t>(entry.path.size() / 2)};
  request.insert(request.end(), entry.path.begin(), entry.path.end());
  request.insert(request.end(), entry.data.begin(), entry.data.end());
  const auto count = CheckSignedRequest(signingKey_, request, connection.lastSignedCount);
  if (!count) {
    // Refused: the device's answer to a trailer that does not hold, unsigned.
    return devicesim::CipAnswer{kPrivilegeViolation, {kSignatureRefused}, {}};
  }
  // Raised before the inner request is looked at: once the trailer holds, the count is spent even
  // if the request then fails. A refused trailer leaves it unchanged.
  connection.lastSignedCount = *count;
  // Answers a bare success without carrying out the inner request.
  if (faults.count(kCsFaultUnsignedReply) != 0) return devicesim::CipAnswer{};
  const auto inner = UnwrapSignedRequest(request);
  devicesim::CipAnswer answer;
  if (!inner || (inner->blockCommand && !IsBlockCommandFragment(kBlockCommandService, inner->path))) {
    answer.generalStatus = devicesim::cip_code::kServiceNotSupported;
  } else if (inner->blockCommand) {
    // A fragment of a signed Block Command, the whole request it belongs to signed too; the answer's trailer
    // takes from the room of its part of the reply.
    const WholeRequestSeal seal{signingKey_, &connection.lastBlockCount};
    // A room of 500 leaves 476 for the part. A room of 24 or less gives 0, where a plain
    // subtraction would wrap to a huge value.
    const uint32_t partRoom = room > kTrailerBytes ? room - static_cast<uint32_t>(kTrailerBytes) : 0;
    answer = AnswerFragment(entry, inner->data, partRoom, timedOut, routeFailed, &seal);
  } else {
    answer = Answer(entry.header.driver, entry.route, inner->service, inner->path, inner->data, timedOut,
                    routeFailed);
    if (inner->enveloped && !timedOut && !routeFailed) answer = EnvelopeAnswer(inner->service, answer);
  }
  // A time-out or a router's error does not come from the device holding the key, so it goes back
  // unsigned.
  if (timedOut || routeFailed) return answer;
  // The hash is computed over the wrong count too, so the trailer is consistent in itself and only
  // the count gives the reply away.
  const uint32_t replyCount = faults.count(kCsFaultWrongSequence) != 0 ? *count + 1 : *count;
  SignAnswer(signingKey_, service, answer, replyCount);
  // The hash ends the trailer, so flipping a bit of the last byte spoils the hash and leaves count
  // and data intact. The data cannot be empty after signing.
  if (faults.count(kCsFaultWrongHash) != 0) answer.data.back() ^= 0x01;
  return answer;
}

// Returns kOk once the open is taken, even if it then fails; success or failure is told by the
// state passed to the callback.
uint32_t StandIn::Open(const OpenRequest& r) {
  if (r.dtsa == nullptr || r.connectionId == nullptr || r.callback == nullptr) {
    LogFailure("connection open: a null argument");
    return kStatusBadArgument;
  }
  std::unique_lock<std::mutex> guard(lock_);
  const auto* dtsa = static_cast<const uint8_t*>(r.dtsa);
  if (LoadU32(dtsa + dtl::kDtsaKindOffset) != dtl::kDtsaPath) return dtl::kBadAsaPath;
  const uint32_t length = LoadU32(dtsa + dtl::kDtsaPathLengthOffset);
  if (length > dtl::kDtsaMaxPath) return dtl::kBadAsaPath;
  Connection connection;
  connection.driver = LoadU32(dtsa + dtl::kDtsaDriverOffset);
  connection.route.assign(dtsa + dtl::kDtsaPathOffset, dtsa + dtl::kDtsaPathOffset + length);
  connection.large = r.large;
  connection.channel = r.channel;
  connection.callback = r.callback;
  const auto hops = DecodeRoute(connection.route);
  if (!hops) return dtl::kBadAsaPath;
  const Driver* driver = FindDriverByHandle(connection.driver);
  const devicesim::RouteEnd end = OwnNetwork().FollowRoute(driver != nullptr ? driver->name : "", *hops);
  ++counters_.opens;
  // The id is handed out before the outcome is known, so a failed open uses one up and still
  // reports it.
  const uint32_t id = nextConnectionId_++;
  *r.connectionId = id;
  uint32_t state = openState_;
  Bytes detail;
  if (end.outcome != devicesim::RouteOutcome::Reached) {
    // A route that does not reach its node fails the open whatever state was scripted; the
    // router's extended status goes along as two bytes, low byte first.
    state = dtl::kStateFailed;
    detail = {static_cast<uint8_t>(end.extendedStatus & 0xFF), static_cast<uint8_t>(end.extendedStatus >> 8)};
  }
  // Only an opened connection is stored, so after any other state Submit and Close do not know the
  // id.
  if (state == dtl::kStateOpened) connections_.emplace(id, std::move(connection));
  // The flag is ignored: a cancelled report still tells the caller the state. `detail` is captured
  // by value because the callback gets a pointer into it.
  auto work = [id, channel = r.channel, callback = r.callback, state, detail](bool) {
    callback(id, channel, state, detail.empty() ? nullptr : detail.data(), static_cast<uint32_t>(detail.size()));
  };
  if (synchronous_) {
    guard.unlock();
    work(true);
  } else {
    completer_.Post(0, std::move(work));
  }
  return dtl::kOk;
}

uint32_t StandIn::Close(uint32_t connectionId, bool large) {
  std::unique_lock<std::mutex> guard(lock_);
  const auto it = connections_.find(connectionId);
  // A connection must be closed in the form it was opened in, large or not; a mismatch is treated
  // like an unknown id.
  if (it == connections_.end() || it->second.large != large) {
    LogFailure("connection close: no such connection");
    return kStatusUnknownConnection;
  }
  // Copied before the erase, as the report still needs the callback and channel and may run later.
  const Connection connection = it->second;
  connections_.erase(it);
  ++counters_.closes;
  auto work = [connectionId, connection](bool) {
    connection.callback(connectionId, connection.channel, dtl::kStateClosed, nullptr, 0);
  };
  if (synchronous_) {
    guard.unlock();
    work(true);
  } else {
    completer_.Post(0, std::move(work));
  }
  return dtl::kOk;
}

uint32_t StandIn::Connect() {
  std::lock_guard<std::mutex> guard(lock_);
  if (counters_.initNesting == 0) return kStatusNotInitialised;
  if (pcccConnected_) return kStatusAlreadyConnected;
  // Stays set until the last Uninit or a Reset clears it.
  pcccConnected_ = true;
  return dtl::kOk;
}

// Runs the whole exchange before returning, with no completion. It shares the request numbers with
// Submit, so a numbered fault can strike either kind, but nothing is added to the log.
uint32_t StandIn::PcccMessage(const PcccExchange& x) {
  if (x.target == nullptr || x.frame == nullptr || x.reply == nullptr || x.replyLength == nullptr ||
      x.pcccStatus == nullptr) {
    LogFailure("DTL_PCCC_MSG: a null argument");
    return kStatusBadArgument;
  }
  // The target record {2, 0, 248, interchange number, 0, station}; transaction ids run 1 to 31.
  if (x.target[0] != kPcccTargetKind || x.target[2] != kPcccTargetNetwork || x.transaction == 0 ||
      x.transaction > kPcccLastTransaction || x.command > 0xFF) {
    LogFailure("DTL_PCCC_MSG: a target record, transaction id or command the server does not take");
    return kStatusBadArgument;
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (counters_.initNesting == 0) return kStatusNotInitialised;
  const uint32_t number = ++counters_.requests;
  FaultSet faults = TakeFaults(number);
  const auto fault = [&faults](uint32_t kind) -> const Fault* {
    const auto it = faults.find(kind);
    return it != faults.end() ? &it->second : nullptr;
  };
  if (const Fault* f = fault(kCsFaultSubmitReturn)) return f->value;
  // A synchronous call that gets no answer ends when its time-out does.
  if (fault(kCsFaultNeverComplete) != nullptr) return dtl::kTimedOut;
  // The whole frame: its command header (the TNS travels again in a connected frame), then what was given.
  Bytes frame{static_cast<uint8_t>(x.command), 0, 0, 0};
  frame.insert(frame.end(), x.frame, x.frame + x.length);
  // What the caller gives starts at byte 4 of the frame, so its bytes 4 and 5 land at 8 and 9,
  // where a connected frame (0x0A) repeats the TNS. They are copied into the header, and the size
  // check keeps a short frame from being read past its end.
  if (frame.size() >= 10 && (x.command & 0xFF) == 0x0A) {
    frame[2] = frame[8];
    frame[3] = frame[9];
  }
  std::optional<Bytes> answer = pccc_.Answer(OwnNetwork(), frame);
  if (!answer) {
    *x.replyLength = 0;
    *x.pcccStatus = kPcccIllegalCommand;
    // The call itself worked; the refusal is told by the PCCC status alone.
    return dtl::kOk;
  }
  if (const Fault* f = fault(kCsFaultRawReply)) {
    // The CIP reply replaced, the frame header kept.
    const size_t header = (x.command & 0xFF) == 0x0A ? 10 : 6;
    // Keeps 10 header bytes for a connected frame and 6 for the others, then puts the scripted
    // reply behind them.
    answer->resize(header);
    answer->insert(answer->end(), f->bytes.begin(), f->bytes.end());
  }
  if (const Fault* f = fault(kCsFaultCompletionStatus)) (*answer)[1] = static_cast<uint8_t>(f->value);
  // The first four bytes, command, status and TNS, are not copied back: a frame of 30 bytes needs
  // 26 of room. The status byte is returned through pcccStatus.
  const size_t behind = answer->size() - 4;
  // A reply that does not fit is refused whole, unlike in Submit, which delivers what fits.
  if (behind > *x.replyLength) {
    LogFailure("DTL_PCCC_MSG: the reply does not fit the room given");
    *x.replyLength = 0;
    return kStatusBadArgument;
  }
  std::memcpy(x.reply, answer->data() + 4, behind);
  *x.replyLength = static_cast<uint32_t>(behind);
  *x.pcccStatus = (*answer)[1];
  return dtl::kOk;
}

void* StandIn::CreateDtsa() {
  std::lock_guard<std::mutex> guard(lock_);
  // Zeroed memory, so every field not set below reads as 0. It must be released with std::free, as
  // DestroyDtsa does.
  auto* dtsa = static_cast<uint8_t*>(std::calloc(1, dtl::kDtsaClassicSize));
  if (dtsa == nullptr) return nullptr;
  StoreU32(dtsa + dtl::kDtsaKindOffset, dtl::kDtsaPath);
  StoreU32(dtsa + dtl::kDtsaDriverOffset, pendingDtsaDriver_);
  // The driver parked by HandleByDriverName serves one DTSA; the next starts with 0 unless a name
  // is looked up again.
  pendingDtsaDriver_ = 0;
  dtsas_.insert(dtsa);
  return dtsa;
}

void StandIn::DestroyDtsa(void* dtsa) {
  std::lock_guard<std::mutex> guard(lock_);
  // Only addresses recorded in dtsas_ are freed; erasing the entry first makes a second destroy of
  // the same DTSA end here.
  if (dtsas_.erase(dtsa) == 0) {
    LogFailure("DTL_DestroyDtsa: refused a DTSA this library did not make (or freed already)");
    return;
  }
  std::free(dtsa);
}

uint32_t StandIn::CloseDtsa(void* dtsa) {
  if (dtsa == nullptr) return kStatusBadArgument;
  std::lock_guard<std::mutex> guard(lock_);
  // Returns the scripted answer only; the DTSA stays allocated until DestroyDtsa.
  return closeDtsaAnswer_;
}

// Returns -1 for a null or unknown name and the driver's handle for most others. For a driver that
// answers with a DTSA handle it returns 0 and parks the driver for the next CreateDtsa, so the two
// calls must follow each other; a second lookup in between replaces the parked driver.
int32_t StandIn::HandleByDriverName(const char* name) {
  const Driver* driver = name != nullptr ? FindDriver(name) : nullptr;
  if (driver == nullptr) return -1;
  if (!AnswersDtsaHandle(*driver)) return driver->handle;
  std::lock_guard<std::mutex> guard(lock_);
  pendingDtsaDriver_ = static_cast<uint32_t>(driver->handle);
  return 0;
}

uint32_t StandIn::LoadNetwork(std::unique_ptr<devicesim::Network> network) {
  if (!network) return 1;
  std::lock_guard<std::mutex> guard(lock_);
  network_ = std::move(network);
  return 0;
}

// The pointer is used without lock_ and is good only until LoadNetwork or Reset replaces the
// network.
devicesim::Network* StandIn::Network() {
  std::lock_guard<std::mutex> guard(lock_);
  return &OwnNetwork();
}

uint32_t StandIn::AddFault(const CsFault& fault) {
  if (fault.kind < kCsFaultSubmitReturn || fault.kind > kCsFaultWrongHash) return 1;
  Fault stored{fault.value, {}};
  if (fault.kind == kCsFaultRawReply) {
    // Checked on entry, so a raw reply that cannot be decoded is refused here and not first
    // noticed when a request meets it.
    if (fault.bytes == nullptr || !DecodeReply(std::span<const uint8_t>(fault.bytes, fault.length))) return 1;
    stored.bytes.assign(fault.bytes, fault.bytes + fault.length);
  }
  std::lock_guard<std::mutex> guard(lock_);
  // A second fault of the same kind for the same request replaces the first; different kinds add
  // up.
  faults_[fault.request][fault.kind] = std::move(stored);
  return 0;
}

void StandIn::ClearFaults() {
  std::lock_guard<std::mutex> guard(lock_);
  faults_.clear();
}

void StandIn::SetInitAnswer(uint32_t status) {
  std::lock_guard<std::mutex> guard(lock_);
  initAnswer_ = status;
}

void StandIn::SetCloseDtsaAnswer(uint32_t status) {
  std::lock_guard<std::mutex> guard(lock_);
  closeDtsaAnswer_ = status;
}

// Any state but kStateOpened makes later opens report it without keeping a connection.
void StandIn::SetOpenState(uint32_t state) {
  std::lock_guard<std::mutex> guard(lock_);
  openState_ = state;
}

void StandIn::SetSigningKey(const uint8_t* key, uint32_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  // clear() alone would leave the old key's bytes in the buffer. A null or empty key ends with
  // signing off, and signed services are then answered like ordinary ones.
  std::fill(signingKey_.begin(), signingKey_.end(), uint8_t{0});
  signingKey_.clear();
  if (key != nullptr && length != 0) signingKey_.assign(key, key + length);
}

void StandIn::SetSynchronous(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  synchronous_ = on;
}

CsCounters StandIn::Counters() const {
  std::lock_guard<std::mutex> guard(lock_);
  CsCounters counters = counters_;
  // Held completions have not reached the completer yet, so they are added to its own count.
  counters.outstanding = static_cast<uint32_t>(completer_.Outstanding() + heldCompletions_.size());
  return counters;
}

std::vector<LoggedRequest> StandIn::Log() const {
  std::lock_guard<std::mutex> guard(lock_);
  return log_;
}

// The request counter runs on, so numbers used for faults do not start again at 1.
void StandIn::ClearLog() {
  std::lock_guard<std::mutex> guard(lock_);
  log_.clear();
}

void StandIn::ReleaseHeldCompletions(uint64_t delayMs) {
  std::vector<Completer::Work> held;
  bool inline_ = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Swapped out under the lock and run outside it, because a completion may submit again or,
    // when cancelled, take lock_ itself.
    held.swap(heldCompletions_);
    inline_ = synchronous_ && delayMs == 0;
  }
  for (auto& work : held) {
    if (inline_)
      work(true);
    else
      completer_.Post(delayMs, std::move(work));
  }
}

void StandIn::HoldCompletions(bool on) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    holdCompletions_ = on;
  }
  // Called after the block above has released lock_, which it takes itself.
  if (!on) ReleaseHeldCompletions(0);
}

uint32_t StandIn::Reset() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Refused while a user is still initialised, whose connections and requests would vanish.
    if (counters_.initNesting != 0) return 1;
    holdCompletions_ = false;
  }
  ReleaseHeldCompletions(Completer::kNever);
  // Cancels before the state is cleared, since cancelled requests still write to their log
  // entries.
  completer_.CancelAll();
  std::lock_guard<std::mutex> guard(lock_);
  network_.reset();  // the default network again, built at its first use
  faults_.clear();
  log_.clear();
  // Request numbers start at 1 again. nextConnectionId_ is not reset, so old connection ids are
  // not handed out anew, and dtsas_ is kept so that DTSAs made earlier can still be destroyed.
  counters_ = {};
  connections_.clear();
  pccc_.Reset();
  pcccConnected_ = false;
  blockCommands_.Reset();
  initAnswer_ = closeDtsaAnswer_ = 0;
  openState_ = dtl::kStateOpened;
  synchronous_ = false;
  pendingDtsaDriver_ = 0;
  incompleteTargets_ = throwOnTarget_ = false;
  heldDrivers_.clear();
  std::fill(signingKey_.begin(), signingKey_.end(), uint8_t{0});
  signingKey_.clear();
  return 0;
}

}  // namespace commserver
