// The state of one loaded library: its simulated network, the DTSAs it made, its connections, the faults set
// for requests, the request log and the counters. One instance per library, made at first use and destroyed
// when the library is unloaded (after its thread has been joined).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BlockCommands.h"
#include "CipCodec.h"
#include "Completer.h"
#include "commserver/CommServerControl.h"
#include "commserver/DtlLibrary.h"
#include "devicesim/Network.h"
#include "devicesim/PcccResponder.h"

namespace commserver {

struct LoggedRequest {
  CsLoggedRequest header{};
  Bytes route, path, data, reply;
  bool routeFailed = false;  // the reply is a router's error: the request never reached its node
};

// One request as submitted: where the reply goes and whom to tell.
struct Submission {
  void* dtsa = nullptr;
  uint8_t service = 0;
  const uint8_t* path = nullptr;  // at the size byte
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
  uint8_t* replyArea = nullptr;
  uint32_t* replyLength = nullptr;
  uint32_t* lengthSlot = nullptr;
  uint32_t timeoutMs = 0;
  DtlCompletion completion = nullptr;
  void* context = nullptr;
};

// One PCCC exchange as called: the frame from its byte 4 (the command byte apart), the reply buffer for the
// reply frame from its byte 4 with its room.
struct PcccExchange {
  const uint32_t* target = nullptr;
  uint32_t command = 0;
  const uint8_t* frame = nullptr;
  uint32_t length = 0;
  uint8_t* reply = nullptr;
  uint32_t* replyLength = nullptr;
  uint32_t* pcccStatus = nullptr;
  uint32_t transaction = 0;
};

// A synchronous request (DTL_CIP_MESSAGE_SEND_W): the path record is the size byte in words, then the path.
struct WaitRequest {
  void* dtsa = nullptr;
  uint8_t service = 0;
  const uint8_t* path = nullptr;
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
  uint8_t* reply = nullptr;
  uint32_t* replyLength = nullptr;
  uint32_t* extendedStatus = nullptr;
};

struct OpenRequest {
  void* dtsa = nullptr;
  uint32_t* connectionId = nullptr;
  void* channel = nullptr;
  const uint8_t* parameters = nullptr;
  DtlConnectionStateCallback callback = nullptr;
  bool large = false;
};

class StandIn {
 public:
  static StandIn& Instance();
  StandIn();
  ~StandIn();

  uint32_t Init();
  void Uninit();

  uint32_t Submit(const Submission& request);
  uint32_t Open(const OpenRequest& request);
  uint32_t Close(uint32_t connectionId, bool large);
  // DTL_C_CONNECT: 0 the first time while initialised, 47 (already connected) after it.
  uint32_t Connect();
  uint32_t PcccMessage(const PcccExchange& exchange);

  void* CreateDtsa();
  void DestroyDtsa(void* dtsa);
  uint32_t CloseDtsa(void* dtsa);
  int32_t HandleByDriverName(const char* name);

  // Browse targets (StandInTargets.cpp).
  void* CreateTarget(const char* path, uint32_t* error);
  void DestroyTarget(void* target);
  uint32_t TargetSize(void* target, uint16_t* size);
  enum class TargetText { Server, Driver, TopPath };
  uint32_t ReadTargetText(void* target, char* buffer, TargetText which);
  void* CreateDtsaFromTarget(void* target, uint32_t* error);
  uint32_t OpenDtsa(void* dtsa);
  uint32_t DriverOpen(uint32_t driverId, const char* name);
  uint32_t DriverClose(uint32_t driverId);
  uint32_t SendWait(const WaitRequest& request);

  // Control side.
  // Targets made so far no longer make a DTSA (as when their device moved); new ones do.
  void RetireTargets();
  // Targets made from now on have an empty top path string.
  void SetIncompleteTargets(bool on);
  // The next DTL_CreateTargetFromPathString throws a C++ exception.
  void ThrowOnNextTarget();
  // DTL_OpenDtsa of a DTSA on that driver answers 156 until DTL_DRIVER_CLOSE of the driver.
  void HoldDriverOpen(uint32_t driverId);
  // While on, completions due at once are held back; off delivers the held ones.
  void HoldCompletions(bool on);
  uint32_t LoadNetwork(std::unique_ptr<devicesim::Network> network);
  devicesim::Network* Network();
  uint32_t AddFault(const CsFault& fault);
  void ClearFaults();
  void SetInitAnswer(uint32_t status);
  void SetCloseDtsaAnswer(uint32_t status);
  void SetOpenState(uint32_t state);
  void SetSynchronous(bool on);
  // The key signed requests on connections are checked and replies signed with; empty: none are.
  void SetSigningKey(const uint8_t* key, uint32_t length);
  void SetBlockReplyEndless(bool on);
  void ScriptBlockReply(const Bytes& reply);
  void SetBlockAnswerData(std::optional<Bytes> data);
  Bytes BlockRequest(uint32_t index) const;
  CsCounters Counters() const;
  std::vector<LoggedRequest> Log() const;
  void ClearLog();
  uint32_t Reset();

 private:
  struct Connection {
    uint32_t driver = 0;
    Bytes route;
    bool large = false;
    void* channel = nullptr;
    DtlConnectionStateCallback callback = nullptr;
    uint32_t lastSignedCount = 0;  // counts of signed requests only grow
    uint32_t lastBlockCount = 0;   // and those of the whole requests of signed Block Commands
  };
  struct Fault {
    uint32_t value = 0;
    Bytes bytes;
  };
  using FaultSet = std::map<uint32_t, Fault>;  // by kind

  FaultSet TakeFaults(uint32_t number);
  // Hands the held completions to the completer thread, due after `delayMs` (kNever: only when cancelled).
  void ReleaseHeldCompletions(uint64_t delayMs);
  // A signed request on a connection: checked, carried out, its reply signed (faults may spoil the reply).
  devicesim::CipAnswer AnswerSigned(Connection& connection, const LoggedRequest& entry, uint32_t room,
                                    const FaultSet& faults, bool& timedOut, bool& routeFailed);
  // One Block Command fragment (`fragment`: its header and bytes) of the request logged as `entry`: gathered,
  // and the whole request carried out when complete; `seal` for a signed transfer.
  devicesim::CipAnswer AnswerFragment(const LoggedRequest& entry, const Bytes& fragment, uint32_t room,
                                      bool& timedOut, bool& routeFailed, const WholeRequestSeal* seal = nullptr);
  devicesim::CipAnswer Answer(uint32_t driver, const Bytes& route, uint8_t service, const Bytes& path,
                              const Bytes& data, bool& timedOut, bool& routeFailed);

  // The network requests reach (lock_ held), the default one built here at its first use.
  devicesim::Network& OwnNetwork();

  mutable std::mutex lock_;
  std::unique_ptr<devicesim::Network> network_;  // none: the default network, not built yet
  std::set<void*> dtsas_;
  uint32_t pendingDtsaDriver_ = 0;  // the driver the next DTL_CreateDtsa carries (Enterprise)
  std::map<uint32_t, Connection> connections_;
  uint32_t nextConnectionId_ = 0x00010001;
  std::map<uint32_t, FaultSet> faults_;  // by request number; 0 = the next request
  std::vector<LoggedRequest> log_;
  CsCounters counters_{};
  uint32_t initAnswer_ = 0;
  uint32_t closeDtsaAnswer_ = 0;
  uint32_t openState_ = dtl::kStateOpened;
  std::set<void*> targets_;
  uint32_t targetGeneration_ = 1;
  bool incompleteTargets_ = false;
  bool throwOnTarget_ = false;
  std::set<uint32_t> heldDrivers_;
  bool holdCompletions_ = false;
  std::vector<Completer::Work> heldCompletions_;
  bool synchronous_ = false;
  Bytes signingKey_;
  devicesim::PcccResponder pccc_;
  BlockCommandDevice blockCommands_;
  bool pcccConnected_ = false;
  Completer completer_;  // last: joined before the rest goes
};

}  // namespace commserver
