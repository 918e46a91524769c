// UUIDs: time-based (version 1) and random (version 4).
#include <mutex>
#include <random>

#include "kpl/com/activation.h"
#include "kpl/sys/datetime.h"

namespace {

// 100-ns intervals from 15 October 1582 (the UUID epoch) to 1 January 1601 (the FILETIME epoch).
constexpr uint64_t kUuidEpochToFileTimeEpoch = 0x146BF33E42C000ull;

uint64_t RandomBits() {
  std::random_device device;
  return (uint64_t{device()} << 32) ^ device();
}

// The per-process part of time-based UUIDs, and the last time stamp handed out.
struct Sequence {
  std::mutex lock;
  uint64_t lastTime = 0;
  uint16_t clockSequence;
  uint8_t node[6];
  Sequence() {
    const uint64_t bits = RandomBits();
    clockSequence = static_cast<uint16_t>(bits & 0x3FFF);
    for (int i = 0; i < 6; ++i) node[i] = static_cast<uint8_t>(bits >> (16 + 8 * i));
    node[0] |= 0x01;  // the multicast bit: a random node id, never a network card's address
  }
};
Sequence& TheSequence() {
  static Sequence* sequence = new Sequence;  // lives for the whole process
  return *sequence;
}

// The clock in UUID time; a value at or before the last one (the clock stood still or went back) becomes
// the last one plus one step, so that no two UUIDs of the process are the same.
uint64_t NextTime(Sequence& s) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  uint64_t time = ((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) + kUuidEpochToFileTimeEpoch;
  if (time <= s.lastTime) time = s.lastTime + 1;
  s.lastTime = time;
  return time;
}

}  // namespace

extern "C" {

RPC_STATUS UuidCreateSequential(UUID* uuid) {
  if (uuid == nullptr) return RPC_S_INVALID_ARG;
  Sequence& s = TheSequence();
  std::lock_guard<std::mutex> guard(s.lock);
  const uint64_t time = NextTime(s);
  uuid->Data1 = static_cast<uint32_t>(time);
  uuid->Data2 = static_cast<uint16_t>(time >> 32);
  uuid->Data3 = static_cast<uint16_t>(((time >> 48) & 0x0FFF) | 0x1000);  // version 1
  uuid->Data4[0] = static_cast<uint8_t>(((s.clockSequence >> 8) & 0x3F) | 0x80);  // variant 10xx
  uuid->Data4[1] = static_cast<uint8_t>(s.clockSequence);
  for (int i = 0; i < 6; ++i) uuid->Data4[2 + i] = s.node[i];
  return RPC_S_OK;
}

RPC_STATUS UuidCreate(UUID* uuid) {
  if (uuid == nullptr) return RPC_S_INVALID_ARG;
  const uint64_t high = RandomBits();
  const uint64_t low = RandomBits();
  uuid->Data1 = static_cast<uint32_t>(high);
  uuid->Data2 = static_cast<uint16_t>(high >> 32);
  uuid->Data3 = static_cast<uint16_t>(((high >> 48) & 0x0FFF) | 0x4000);  // version 4
  for (int i = 0; i < 8; ++i) uuid->Data4[i] = static_cast<uint8_t>(low >> (8 * i));
  uuid->Data4[0] = static_cast<uint8_t>((uuid->Data4[0] & 0x3F) | 0x80);  // variant 10xx
  return RPC_S_OK;
}

}  // extern "C"
