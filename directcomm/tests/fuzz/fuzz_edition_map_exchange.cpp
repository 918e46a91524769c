// Outside input of the shared objects: an arbitrary edition map (header check, attach, dump, detach) and an
// arbitrary simulator reply with an arbitrary stated receive length and reply room (the exchange's copy).
// Input: the map's 16,384 bytes (short inputs are padded with zeros), then the stated receive length (u16),
// the caller's reply room (u16) and the reply bytes.
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "FuzzInput.h"
#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "devicesim/SimulatorPeer.h"
#include "kpl/test/clock.h"
#include "kpl/test/files.h"
#include "kpl/win32.h"
#include "transport/EditionManager.h"
#include "transport/EditionMap.h"
#include "transport/SimulatorTransports.h"

namespace {

struct Reply {
  std::vector<uint8_t> bytes;
  uint16_t stated = 0;
};

struct Fixture {
  Fixture() : peer(devicesim::SimulatorPeer::Transport::SharedMemory) {
    root = std::make_unique<kpl::test::ScopedFileRoot>();
    // A map with a blank header is waited for 10 seconds of the clock: virtual seconds here. The peer's
    // answers end the exchange's waits without the clock.
    kpl::test::Clock::useManual(1709622489000);
    as_SetOutputSink(0, nullptr);
    as_SetDf1CommNumber(nullptr, "0");
    EditionEnvironment quiet;
    quiet.currentEdition = [] { return DWORD{0}; };
    quiet.classicInstalled = [] { return false; };
    quiet.enterpriseUsable = [] { return false; };
    quiet.setSourceBit = [](DWORD) {};
    quiet.sourceFlags = [] { return DWORD{0}; };
    SetEditionEnvironment(quiet);
    editionMap = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, edition::kMapSize, u"VoskCEMapFile");
    editionView = static_cast<BYTE*>(MapViewOfFile(editionMap, FILE_MAP_WRITE, 0, 0, 0));
    peer.Open();
    peer.Start([this](const std::vector<uint8_t>&) {
      std::lock_guard<std::mutex> guard(lock);
      return std::optional<devicesim::SimulatorReply>(devicesim::SimulatorReply{reply.bytes, reply.stated, std::nullopt});
    });
    IntrfSimInit();
  }

  std::unique_ptr<kpl::test::ScopedFileRoot> root;
  HANDLE editionMap = nullptr;
  BYTE* editionView = nullptr;
  devicesim::SimulatorPeer peer;
  std::mutex lock;
  Reply reply;
};

Fixture& TheFixture() {
  static Fixture* fixture = new Fixture;  // lives for the fuzzing run
  return *fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = TheFixture();
  if (f.editionView == nullptr) return 0;
  const size_t mapBytes = size < edition::kMapSize ? size : edition::kMapSize;
  std::memset(f.editionView, 0, edition::kMapSize);
  std::memcpy(f.editionView, data, mapBytes);
  f.editionView[0] = f.editionView[1] = f.editionView[2] = f.editionView[3] = 0;  // the lock word is free
  if (NetwickClassicEnterpriseManager* manager = GetEditionManager("Fuzz", false)) {
    manager->GetConfiguredEdition();
    manager->BuildEditionManagerDump();
  }
  ReleaseEditionManager();

  FuzzInput rest(data + mapBytes, size - mapBytes);
  {
    std::lock_guard<std::mutex> guard(f.lock);
    f.reply.stated = rest.Word();
  }
  const uint16_t room = rest.Word();
  {
    std::lock_guard<std::mutex> guard(f.lock);
    f.reply.bytes = rest.Rest();
  }
  std::vector<BYTE> buffer(room);
  DWORD length = room;
  DWORD status = 0;
  const BYTE request[] = {0x0E, 0x02, 0x20, 0x01};
  IntrfPacketOutServer(request, sizeof request, buffer.data(), &length, &status, 60000);
  return 0;
}
