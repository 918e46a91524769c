// The reading of the project's address text: its cases, and glibc's inet_pton as the outside reference on
// valid dotted quads.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kpl/kpltest.h"
#include "model/DriveInterface.h"

namespace {

struct Parsed {
  int a[4] = {-1, -1, -1, -1};
};

Parsed Parse(const char16_t* text) {
  CDriveInterface model;
  Parsed out;
  EXPECT_EQ(model.ParseAddressText(text, &out.a[0], &out.a[1], &out.a[2], &out.a[3]), 1);  // always 1
  return out;
}

TEST(AddressTextTest, FourPartsAtTheDots) {
  struct Case {
    const char16_t* text;
    int expected[4];
  } cases[] = {
      {u"192.168.1.20", {192, 168, 1, 20}},
      {u"0.0.0.0", {0, 0, 0, 0}},
      {u"10.x.7y.", {10, 0, 7, 0}},                       // each part stops at its first non-digit
      {u" 1.-2.+3.4", {1, -2, 3, 4}},
      {u"99999999999.1.2.3", {2147483647, 1, 2, 3}},      // saturates instead of overflowing
      {u"1..2.3", {1, 0, 2, 3}},
      // Not an address: the outputs stay as they were.
      {u"", {-1, -1, -1, -1}},
      {u".1.2.3", {-1, -1, -1, -1}},
      {u"1.2.3", {-1, -1, -1, -1}},
      {u"1.2.3.4.5", {-1, -1, -1, -1}},
      {u"12", {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.text));
    const Parsed p = Parse(c.text);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.a[i], c.expected[i]) << i;
  }
}

TEST(AddressTextTest, AgreesWithInetPtonOnValidDottedQuads) {
  uint32_t state = 0x2545F491u;  // a fixed sequence, so every run checks the same quads
  for (int n = 0; n < 2000; ++n) {
    state = state * 1664525u + 1013904223u;
    uint32_t bits = n == 0 ? 0u : n == 1 ? 0xFFFFFFFFu : state;
    const std::string text = std::to_string(bits >> 24) + "." + std::to_string((bits >> 16) & 0xFF) + "." +
                             std::to_string((bits >> 8) & 0xFF) + "." + std::to_string(bits & 0xFF);
    in_addr reference{};
    ASSERT_EQ(inet_pton(AF_INET, text.c_str(), &reference), 1) << text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&reference.s_addr);
    const std::u16string wide = kpl::Utf16FromUtf8(text);
    const Parsed p = Parse(wide.c_str());
    for (int i = 0; i < 4; ++i) ASSERT_EQ(p.a[i], bytes[i]) << text;
  }
}

}  // namespace
