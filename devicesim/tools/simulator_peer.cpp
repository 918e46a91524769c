// The simulator peer as a separate process, for tests of the layer's simulator transports.
//   simulator_peer ROOT map|pipe echo|silent|empty|overlong
// ROOT is the file root (whose namespace holds the named objects). After making its objects the program
// prints "ready <1|0> <last error>", answers requests until its standard input ends, then prints
// "requests <count>". echo answers 0xEC and the request; silent never answers; empty answers an empty
// reply; overlong claims 5,000 bytes in the map (and sends 4,097 bytes on the pipe).
#include <cstdio>
#include <iostream>
#include <string>

#include "devicesim/SimulatorPeer.h"
#include "kpl/test/files.h"
#include "kpl/win32.h"

namespace {

devicesim::SimulatorAnswer Behaviour(const std::string& name) {
  using devicesim::SimulatorReply;
  if (name == "silent") return [](const std::vector<uint8_t>&) { return std::optional<SimulatorReply>(); };
  if (name == "empty") return [](const std::vector<uint8_t>&) { return std::optional<SimulatorReply>(SimulatorReply{}); };
  if (name == "overlong")
    return [](const std::vector<uint8_t>&) {
      return std::optional<SimulatorReply>(SimulatorReply{std::vector<uint8_t>(4097, 0x5A), uint16_t{5000}});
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
