// The CRC engine: the check values of the public CRC catalogue for both presets and for the textbook
// (not reflected) form, zlib's crc32 on the same bytes, and the edges of its use.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/CrcEngine.h"

#ifdef KPL_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// Drives a CRC engine through its presets and setters and compares the results with known
// checksums. Checksum runs one computation that must succeed; Engine makes a custom engine by
// clearing, setting five parameters and then building the table, in that order, because the
// setters do not build it. The later tests pin down what Compute returns, and whether it writes
// its output, when the input is empty or null or the table is missing.
constexpr char kCheckText[] = "123456789";
constexpr int kCheckLength = 9;

uint32_t Checksum(CCrcEngine& engine, const void* bytes, int64_t length) {
  // The odd start value makes a Compute that returns 1 without writing its output show up as a
  // wrong checksum.
  uint32_t checksum = 0xDEADBEEF;
  EXPECT_EQ(engine.Compute(bytes, length, &checksum), 1);
  return checksum;
}

CCrcEngine Engine(int width, uint32_t polynomial, uint32_t initial, int reflected, uint32_t finalXor) {
  CCrcEngine engine;
  // Drops what the default constructor set, so that no CRC-32 parameter lingers in a custom
  // engine.
  engine.ClearSettings();
  engine.SetWidth(width);
  engine.SetPolynomial(polynomial);
  engine.SetInitialValue(initial);
  engine.SetReflected(reflected);
  engine.SetFinalXor(finalXor);
  EXPECT_EQ(engine.BuildTable(), 1);
  return engine;
}

TEST(CrcEngine, GivesTheCatalogueCheckValues) {
  CCrcEngine crc32;
  EXPECT_EQ(Checksum(crc32, kCheckText, kCheckLength), 0xCBF43926u);  // CRC-32/ISO-HDLC
  CCrcEngine crc16(CCrcEngine::Preset::kCrc16);
  EXPECT_EQ(Checksum(crc16, kCheckText, kCheckLength), 0xBB3Du);  // CRC-16/ARC
  // The textbook form through the setters: CRC-16/IBM-3740 and CRC-32/BZIP2.
  CCrcEngine ccitt = Engine(16, 0x1021, 0xFFFF, 0, 0);
  EXPECT_EQ(Checksum(ccitt, kCheckText, kCheckLength), 0x29B1u);
  CCrcEngine bzip2 = Engine(32, 0x04C11DB7, 0xFFFFFFFF, 0, 0xFFFFFFFF);
  EXPECT_EQ(Checksum(bzip2, kCheckText, kCheckLength), 0xFC891918u);
}

TEST(CrcEngine, AgreesWithZlibOnRandomBuffers) {
#ifndef KPL_HAVE_ZLIB
  GTEST_SKIP() << "zlib is not installed (scripts/setup.sh installs zlib1g-dev)";
#else
  std::mt19937 random(20261212);
  CCrcEngine engine;
  for (int length : {1, 2, 3, 7, 64, 255, 1000, 4096, 65537}) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    // zlib inverts the value on entry and exit itself, so its start of 0 corresponds to the
    // engine's initial value and final XOR of 0xFFFFFFFF.
    const uLong expected = crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()));
    EXPECT_EQ(Checksum(engine, bytes.data(), length), static_cast<uint32_t>(expected)) << "length " << length;
  }
  // A member text as the data types are named by it: its UTF-16 code units, low byte first.
  const std::u16string text = u"<Member Name=\"Drive\u00C4\" DataType=\"DINT\"/>";
  std::vector<uint8_t> units;
  for (char16_t unit : text) {
    // Splitting by hand fixes the byte order whatever the host's is: U+00C4 gives C4 00.
    units.push_back(static_cast<uint8_t>(unit & 0xFF));
    units.push_back(static_cast<uint8_t>(unit >> 8));
  }
  EXPECT_EQ(Checksum(engine, units.data(), static_cast<int64_t>(units.size())),
            static_cast<uint32_t>(crc32(0L, units.data(), static_cast<uInt>(units.size()))));
#endif
}

TEST(CrcEngine, EmptyAndNullInputs) {
  CCrcEngine engine;
  uint32_t checksum = 0xDEADBEEF;
  // Without bytes the initial value meets the final XOR directly: 0xFFFFFFFF ^ 0xFFFFFFFF = 0. A
  // negative length counts as empty.
  EXPECT_EQ(engine.Compute(kCheckText, 0, &checksum), 1);
  EXPECT_EQ(checksum, 0u);
  checksum = 0xDEADBEEF;
  EXPECT_EQ(engine.Compute(kCheckText, -5, &checksum), 1);
  EXPECT_EQ(checksum, 0u);
  checksum = 0xDEADBEEF;
  // A null buffer with a positive length fails but still writes 0; a missing table, in the next
  // test, leaves the output as it was.
  EXPECT_EQ(engine.Compute(nullptr, kCheckLength, &checksum), 0);
  EXPECT_EQ(checksum, 0u);
}

TEST(CrcEngine, ClearedSettingsFailUntilTheTableIsBuiltAgain) {
  CCrcEngine engine;
  engine.ClearSettings();
  EXPECT_EQ(engine.IsTableBuilt(), 0);
  uint32_t checksum = 0xDEADBEEF;
  EXPECT_EQ(engine.Compute(kCheckText, kCheckLength, &checksum), 0);
  EXPECT_EQ(checksum, 0xDEADBEEFu);
  EXPECT_EQ(engine.BuildTable(), 0);  // all parameters are 0 now
  engine.SetWidth(32);
  engine.SetPolynomial(0x04C11DB7);
  engine.SetInitialValue(0xFFFFFFFF);
  engine.SetReflected(1);
  engine.SetFinalXor(0xFFFFFFFF);
  EXPECT_EQ(engine.Compute(kCheckText, kCheckLength, &checksum), 0);  // a setter does not build
  EXPECT_EQ(engine.BuildTable(), 1);
  EXPECT_EQ(Checksum(engine, kCheckText, kCheckLength), 0xCBF43926u);
}

TEST(CrcEngine, RefusesParametersItCannotBuildATableFor) {
  // The polynomial goes without its top term, so 16 bits allow at most 0xFFFF and 8 bits at most
  // 0xFF: 0x1FFFF and 0x107 are refused. 0x3 would fit in 4 bits, so there it is the width that is
  // refused.
  struct Case {
    int width;
    uint32_t polynomial;
  } cases[] = {{16, 0x1FFFF}, {0, 0x8005}, {16, 0}, {8, 0x107}, {4, 0x3}, {33, 0x8005}, {-8, 0x7}};
  for (const Case& c : cases) {
    CCrcEngine engine(CCrcEngine::Preset::kCrc16);
    engine.SetWidth(c.width);
    engine.SetPolynomial(c.polynomial);
    EXPECT_EQ(engine.BuildTable(), 0) << c.width << " " << c.polynomial;
    uint32_t checksum = 7;
    // The preset came with a usable table; after the refused build it must not go on serving.
    EXPECT_EQ(engine.Compute(kCheckText, kCheckLength, &checksum), 0);
    EXPECT_EQ(checksum, 7u);
  }
}

TEST(CrcEngine, EveryComputationStartsAfresh) {
  CCrcEngine engine;
  const uint32_t first = Checksum(engine, kCheckText, kCheckLength);
  // A running value kept inside the engine would carry these bytes into the next result.
  Checksum(engine, "other bytes", 11);
  EXPECT_EQ(Checksum(engine, kCheckText, kCheckLength), first);
}

}  // namespace
