// Browse targets as this server makes them from path texts "server!driver\address\port\address...": the
// record's layout is the one DtlLibrary.h describes; the route is built hop by hop from the components.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CipCodec.h"

namespace commserver {

inline constexpr uint16_t kTargetTag = 0x5441;

// The record of a path text (kTargetRecordSize bytes), or a DTL status: 158 an unknown driver, 1025 a path
// whose components make no route (or one longer than a DTSA holds, or a text longer than the record holds).
// `incomplete` leaves the top path string empty.
uint32_t MakeTargetRecord(std::string_view path, uint32_t generation, bool incomplete, std::vector<uint8_t>& record);

// What a record holds, read only when its tag and size are this server's.
struct TargetView {
  uint16_t size = 0;
  uint32_t driver = 0;
  std::string server, driverName, topPath;
  Bytes route;
  uint32_t generation = 0;
};
// False for a null pointer, a foreign tag or size.
bool ReadTargetRecord(const void* target, TargetView& view);
// The size field of a record with this server's tag; false otherwise.
bool ReadTargetSize(const void* target, uint16_t& size);

}  // namespace commserver
