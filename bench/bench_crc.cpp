// The CRC-32 of a 4 KiB member text (2048 UTF-16 code units, low byte first) as the data types are named by
// it, with the plug-in's engine and with zlib's crc32 over the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/CrcEngine.h"

namespace {

// Member elements repeated up to 2048 code units, each unit written low byte first.
const std::vector<uint8_t>& MemberTextBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::u16string text = u"<DataType Name=\"Drive\" Family=\"NoFamily\" Class=\"User\"><Members>";
    for (int i = 0; text.size() < 2048; ++i) {
      const std::string member = "<Member Name=\"Parameter" + std::to_string(i) + "\" DataType=\"DINT\" Dimension=\"0\"/>";
      text.append(member.begin(), member.end());
    }
    text.resize(2048);
    std::vector<uint8_t> out;
    for (char16_t unit : text) {
      out.push_back(static_cast<uint8_t>(unit & 0xFF));
      out.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return out;
  }();
  return bytes;
}

void BM_CrcEngineCrc32MemberText(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = MemberTextBytes();
  CCrcEngine engine;
  uint32_t checksum = 0;
  for (auto _ : state) {
    engine.Compute(bytes.data(), static_cast<int64_t>(bytes.size()), &checksum);
    benchmark::DoNotOptimize(checksum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CrcEngineCrc32MemberText);

void BM_ZlibCrc32MemberText(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = MemberTextBytes();
  for (auto _ : state) {
    uLong checksum = crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()));
    benchmark::DoNotOptimize(checksum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ZlibCrc32MemberText);

}  // namespace
