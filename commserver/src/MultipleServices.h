// Multiple Service Packets as the device's message router takes them (service 0x0A to class 2, instance 1):
// the embedded requests are carried out one after the other and their replies packed within the reply room of
// the request. A reply that would not fit ends the packet with general status 0x06 after the replies that fit
// (an object read's reply cut to the room left, its embedded status 0x06); an embedded reply too large on its
// own answers 0x11.
#pragma once
#include <cstdint>
#include <functional>

#include "CipCodec.h"

namespace commserver {

inline constexpr uint8_t kMultipleServiceRequest = 0x0A;

bool IsMultipleServicePacket(uint8_t service, const Bytes& path);

// Carries out one embedded request at the device: service, request path (without its size byte), data.
using EmbeddedExecutor = std::function<devicesim::CipAnswer(uint8_t, const Bytes&, const Bytes&)>;

// The answer to the packet's data (count, offsets counted from the count field, the embedded requests) within
// `room` bytes of reply data. A packet whose table or requests do not fit its bytes answers "not enough data".
devicesim::CipAnswer AnswerMultipleServices(const Bytes& data, uint32_t room, const EmbeddedExecutor& execute);

}  // namespace commserver
