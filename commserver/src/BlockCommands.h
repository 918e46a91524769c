// Block Command transfers as the device's message router takes them: fragments of a request (service 0x32 to
// the message router, class 2 instance 1, each behind an 8-byte fragment header) are gathered per target, the
// whole request is carried out at the device when its last fragment arrives, and its reply goes back in parts
// that fit the reply room, the first in the answer to the last fragment and the others in the answers to empty
// fetch fragments.
#pragma once
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "CipCodec.h"

namespace commserver {

inline constexpr uint8_t kBlockCommandService = 0x32;

// Whether a request is a fragment of a Block Command (service 0x32 to class 2, instance 1).
bool IsBlockCommandFragment(uint8_t service, const Bytes& path);

// A signed Block Command (service 0x37): the whole request, put together again, ends in its own trailer (a count
// above the last whole request's of the connection, then the keyed hash), which is checked and taken off before
// the request is carried out; its reply is signed with that count before it is cut into parts.
struct WholeRequestSeal {
  std::span<const uint8_t> key;
  uint32_t* lastCount = nullptr;
};

class BlockCommandDevice {
 public:
  // Carries out a whole request at the device: service, request path (without its size byte), data.
  using Executor = std::function<devicesim::CipAnswer(uint8_t, const Bytes&, const Bytes&)>;

  // The answer to one fragment (its data: the header, then its bytes) of the transfer `target`, within
  // `room` bytes of reply data; with `seal` the transfer is signed (its whole request checked, its reply signed).
  devicesim::CipAnswer Take(const std::string& target, const Bytes& fragment, uint32_t room,
                            const Executor& execute, const WholeRequestSeal* seal = nullptr);

  // Controls: reply parts that say "more follows" for ever; replies the next whole requests get instead of the
  // device's, one each, in order; a device that takes every request and answers it with success and these data
  // (none: the device's own answers).
  void SetEndlessParts(bool on) { endless_ = on; }
  void ScriptNextReply(const Bytes& reply) { scripted_.push_back(reply); }
  void AnswerEveryRequest(std::optional<Bytes> data) { answerData_ = std::move(data); }
  // The whole requests carried out, oldest first.
  const std::vector<Bytes>& Requests() const { return requests_; }
  void Reset();

 private:
  struct Transfer {
    Bytes request;
    uint32_t total = 0;
    bool assembling = false;
    Bytes reply;
    size_t served = 0;
    bool replying = false;
  };
  devicesim::CipAnswer Execute(Transfer& transfer, uint16_t transferValue, uint32_t room, const Executor& execute,
                               const WholeRequestSeal* seal);
  devicesim::CipAnswer NextPart(Transfer& transfer, uint16_t transferValue, uint32_t room, bool first,
                                uint8_t status);

  std::map<std::string, Transfer> transfers_;
  std::vector<Bytes> requests_;
  std::deque<Bytes> scripted_;
  std::optional<Bytes> answerData_;
  bool endless_ = false;
};

}  // namespace commserver
