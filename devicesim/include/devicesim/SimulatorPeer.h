// The simulator's end of the two simulator transports of the direct communication layer, for tests: it
// makes the shared map with its two events, or the pipe's server end, before the layer looks for them, and
// answers each request frame through a function the test gives, on a thread of its own. A program around
// it (simulator_peer) serves the same from a separate process.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "kpl/base/types.h"

namespace devicesim {

struct SimulatorReply {
  std::vector<uint8_t> bytes;
  // The receive length the map shows, when it is to differ from the bytes (a reply that claims more than
  // the map's buffer holds). Not used by the pipe.
  std::optional<uint16_t> statedLength;
  // A reply sent first, as if an earlier exchange's answer came late; the reply itself follows once the layer
  // has taken it.
  std::optional<std::vector<uint8_t>> lateBefore;
};

// One request frame in, the reply out; nothing to stay silent.
using SimulatorAnswer = std::function<std::optional<SimulatorReply>(const std::vector<uint8_t>& request)>;

class SimulatorPeer {
 public:
  enum class Transport { SharedMemory, Pipe };

  explicit SimulatorPeer(Transport transport) : transport_(transport) {}
  ~SimulatorPeer() { Close(); }
  SimulatorPeer(const SimulatorPeer&) = delete;
  SimulatorPeer& operator=(const SimulatorPeer&) = delete;

  // Makes the transport's objects; false (with the last error) when they cannot be made or another already
  // has them.
  bool Open();
  // Answers requests until Close.
  void Start(SimulatorAnswer answer);
  // Stops answering and closes the objects.
  void Close();
  // Requests answered (or left silent) so far.
  int requests() const { return requests_.load(); }

 private:
  void ServeMap();
  void ServePipe();
  // Puts an early reply in the map and waits until the layer took it; false when the peer stops meanwhile.
  bool SendLateMapReply(const std::vector<uint8_t>& bytes);

  const Transport transport_;
  SimulatorAnswer answer_;
  HANDLE map_ = nullptr;
  uint8_t* view_ = nullptr;
  HANDLE receiveEvent_ = nullptr;
  HANDLE transmitEvent_ = nullptr;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread server_;
};

}  // namespace devicesim
