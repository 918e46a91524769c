// The workstation's drivers as the stand-in server offers them: name, network type, driver ids and the
// handle a driver is opened by.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace commserver {

struct Driver {
  const char* name;
  uint16_t networkType;  // 16 Ethernet, 64 ControlNet, 2 DH+/DF1, 272 backplane
  uint16_t driverId;
  uint16_t destinationId;
  int32_t handle;
};

std::span<const Driver> Drivers();
// The driver of that name (any letter case), or of the driver part of "server!driver"; nullptr when none.
const Driver* FindDriver(std::string_view name);
const Driver* FindDriverByHandle(uint32_t handle);
// The driver that answers handle 0 under the Enterprise edition ("use a DTSA").
bool AnswersDtsaHandle(const Driver& driver);

}  // namespace commserver
