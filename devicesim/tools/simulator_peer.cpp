// The simulator peer as a separate process, for tests of the layer's simulator transports.
//   simulator_peer ROOT map|pipe echo|silent|empty|overlong|pccc[-refuse|-reject|-status|-late|-short|-mute]
// ROOT is the file root (whose namespace holds the named objects). After making its objects the program
// prints "ready <1|0> <last error>", answers requests until its standard input ends, then prints
// "requests <count>". echo answers 0xEC and the request; silent never answers; empty answers an empty
// reply; overlong claims 5,000 bytes in the map (and sends 4,097 bytes on the pipe). pccc answers each
// PCCC frame (behind the transfer record's 32-bit head) from the default network: -refuse refuses Forward
// Opens with general status 2 and additional status 2, -reject with general status 1, -status sets PCCC
// status 0x10 in every reply, -late sends before each reply a late one of the previous TNS, -short answers
// a reply frame that ends after its command header, -mute answers nothing from the first connected frame on.
#include <cstdio>
#include <iostream>
#include <memory>
#include <span>
#include <string>

#include "devicesim/NetworkLoader.h"
#include "devicesim/PcccResponder.h"
#include "devicesim/SimulatorPeer.h"
#include "kpl/test/files.h"
#include "kpl/win32.h"

namespace {

constexpr size_t kRecordHead = 4;

// The PCCC behaviours: the frame behind the transfer record answered from the default network.
devicesim::SimulatorAnswer PcccBehaviour(const std::string& variant) {
  using devicesim::SimulatorReply;
  auto network = std::shared_ptr<devicesim::Network>(devicesim::MakeDefaultNetwork());
  auto responder = std::make_shared<devicesim::PcccResponder>();
  if (variant == "-refuse") responder->SetOpenRefusal(0x02, 0x0002);
  if (variant == "-reject") responder->SetOpenRefusal(0x01, 0x0100);
  if (variant == "-status") responder->SetStatusByte(0x10);
  auto opened = std::make_shared<bool>(false);
  return [network, responder, variant, opened](const std::vector<uint8_t>& request) {
    SimulatorReply reply;
    if (request.size() <= kRecordHead || *opened) return std::optional<SimulatorReply>();
    // -mute: silent from the first connected frame on.
    if (variant == "-mute" && request[kRecordHead] == 0x0A) *opened = true;
    if (*opened) return std::optional<SimulatorReply>();
    const auto frame = responder->Answer(*network, std::span<const uint8_t>(request).subspan(kRecordHead));
    if (!frame) return std::optional<SimulatorReply>();
    reply.bytes.assign(kRecordHead, 0);
    reply.bytes.insert(reply.bytes.end(), frame->begin(), frame->end());
    if (variant == "-short") reply.bytes.resize(kRecordHead + 4);
    if (variant == "-late") {
      std::vector<uint8_t> late = reply.bytes;
      const uint16_t tns = static_cast<uint16_t>(late[kRecordHead + 2] | late[kRecordHead + 3] << 8);
      late[kRecordHead + 2] = static_cast<uint8_t>(tns - 1);
      late[kRecordHead + 3] = static_cast<uint8_t>((tns - 1) >> 8);
      reply.lateBefore = late;
    }
    return std::optional<SimulatorReply>(reply);
  };
}

devicesim::SimulatorAnswer Behaviour(const std::string& name) {
  using devicesim::SimulatorReply;
  if (name.rfind("pccc", 0) == 0) return PcccBehaviour(name.substr(4));
  if (name == "silent") return [](const std::vector<uint8_t>&) { return std::optional<SimulatorReply>(); };
  if (name == "empty") return [](const std::vector<uint8_t>&) { return std::optional<SimulatorReply>(SimulatorReply{}); };
  if (name == "overlong")
    return [](const std::vector<uint8_t>&) {
      return std::optional<SimulatorReply>(
          SimulatorReply{std::vector<uint8_t>(4097, 0x5A), uint16_t{5000}, std::nullopt});
    };
  return [](const std::vector<uint8_t>& request) {
    SimulatorReply reply;
    reply.bytes.push_back(0xEC);
    reply.bytes.insert(reply.bytes.end(), request.begin(), request.end());
    return std::optional<SimulatorReply>(reply);
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: simulator_peer ROOT map|pipe echo|silent|empty|overlong\n");
    return 2;
  }
  if (!kpl::test::setFileRoot(argv[1])) return 3;
  devicesim::SimulatorPeer peer(std::string(argv[2]) == "pipe" ? devicesim::SimulatorPeer::Transport::Pipe
                                                               : devicesim::SimulatorPeer::Transport::SharedMemory);
  const bool opened = peer.Open();
  std::cout << "ready " << (opened ? 1 : 0) << ' ' << GetLastError() << std::endl;
  if (opened) peer.Start(Behaviour(argv[3]));
  std::string line;
  while (std::getline(std::cin, line) && line != "exit") {
  }
  peer.Close();
  std::cout << "requests " << peer.requests() << std::endl;
  return 0;
}
