// The node a PCCC exchange reaches (the controller), answering the CIP request each PCCC command frame
// carries from the simulated network: the communication server stand-in's PCCC call and the simulator's
// peer both answer through it.
//
// A frame (little-endian): command 0x0B (unconnected) or 0x0A (connected), status, TNS, two zero bytes; an
// unconnected frame's request follows at byte 6, a connected one's at byte 10 behind the connection id and the
// TNS again. The request is executed at the controller; an Unconnected Send is opened and its request
// executed at the end of its route path (from the controller); a Forward Open keeps the route in front of its
// connection path as the connection's, which a connected frame then reaches by its connection id; a Forward
// Close ends the connection. The reply frame mirrors the request frame with command | 0x40.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>

#include "devicesim/Network.h"

namespace devicesim {

class PcccResponder {
 public:
  // The reply frame, nullopt when the frame is too short to answer at all.
  std::optional<Bytes> Answer(Network& network, std::span<const uint8_t> frame);

  // Test controls: the PCCC status byte of every reply (0: none), a general status (with one additional
  // status word) refusing every Forward Open (0: none).
  void SetStatusByte(uint8_t status);
  void SetOpenRefusal(uint8_t generalStatus, uint16_t additionalStatus);
  // Forgets the connections and the controls.
  void Reset();
  size_t ConnectionCount() const;

 private:
  // `routeFailed` tells a failure of the route (answered by the last node reached) from the target's answer.
  CipAnswer Execute(Network& network, const Bytes& route, std::span<const uint8_t> request, bool* routeFailed);
  CipAnswer Route(Network& network, const Bytes& route, std::span<const uint8_t> request, bool& routeFailed);
  CipAnswer UnconnectedSend(Network& network, std::span<const uint8_t> request, uint8_t& service);
  CipAnswer ForwardOpen(Network& network, std::span<const uint8_t> request);
  CipAnswer ForwardClose(std::span<const uint8_t> request);

  mutable std::mutex lock_;
  std::map<uint16_t, Bytes> connections_;  // the route of each open connection, by its id's low 16 bits
  uint8_t statusByte_ = 0;
  uint8_t refusalStatus_ = 0;
  uint16_t refusalAdditional_ = 0;
};

}  // namespace devicesim
