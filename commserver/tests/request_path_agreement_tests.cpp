// The stand-in reads request paths with its own decoder; the layer with its parser. Both read the same CIP
// encoding, so for every path both accept they must find the same class, instance and attribute: a
// disagreement is a fault on one side.
#include <gtest/gtest.h>

#include "CipCodec.h"
#include "LibraryFixture.h"
#include "cip/RequestPath.h"

namespace commserver_test {
namespace {

struct PathCase {
  const char* bytes;
  uint16_t classId;
  uint32_t instance;
  bool hasAttribute;
  uint16_t attribute;
};

TEST(RequestPathAgreementTest, StandInDecoderAndLayerParserReadTheSameTarget) {
  const PathCase cases[] = {
      {"20 01 24 01", 0x01, 1, false, 0},
      {"20 01 24 01 30 07", 0x01, 1, true, 7},
      {"20 f4 24 00 30 08", 0xF4, 0, true, 8},
      {"21 00 f4 00 24 02 30 01", 0xF4, 2, true, 1},
      {"20 f5 25 00 2c 01 30 05", 0xF5, 300, true, 5},
      {"20 6b 24 05 31 00 05 01", 0x6B, 5, true, 0x0105},
      {"21 00 2c 01 25 00 ff ff 30 02", 0x012C, 0xFFFF, true, 2},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Bytes path = Hex(c.bytes);
    const auto ours = commserver::DecodeRequestPath(path);
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(ours->classId, c.classId);
    EXPECT_EQ(ours->instance, c.instance);
    EXPECT_EQ(ours->hasAttribute, c.hasAttribute);
    EXPECT_EQ(ours->attribute, c.attribute);

    Bytes sized{static_cast<uint8_t>(path.size() / 2)};
    sized.insert(sized.end(), path.begin(), path.end());
    AsIOI* chain = as_NewIOI(nullptr);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(as_ParseIOI(chain, sized.data(), sized.size(), kIoiByteSize), sized.size());
    EXPECT_EQ(as_GetIOIClass(chain, kIoiLastHolding), ours->classId);
    EXPECT_EQ(as_GetIOIInstance(chain, kIoiLastHolding), ours->instance);
    AsIOI* attribute = as_FindIOISegment(chain, kIoiAttribute);
    EXPECT_EQ(attribute != nullptr, ours->hasAttribute);
    WORD value = 0;
    if (attribute != nullptr && as_GetIOIValue(attribute, &value, kIoiAttribute)) { EXPECT_EQ(value, ours->attribute); }
    as_FreeIOI(chain);
  }
}

TEST(RequestPathDecoderTest, RefusesWhatItDoesNotRead) {
  const char* refused[] = {
      "",                  // nothing
      "24 01",             // no class
      "20 01",             // no instance
      "20 01 30 01",       // attribute before instance
      "20 01 24 01 24 02", // instance twice
      "20 01 24",          // cut off
      "21 00 01",          // cut-off 16-bit class
      "20 01 24 01 34 04", // a key segment
      "20 01 24 01 91 01", // a symbol
  };
  for (const char* bytes : refused) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(commserver::DecodeRequestPath(Hex(bytes)).has_value());
  }
}

struct RequestPathAgreementRouteCase {
  const char* bytes;
  std::vector<std::pair<int, std::string>> hops;  // port, address; empty and !valid = refused
  bool valid;
};

TEST(RouteDecoderTest, PortSegments) {
  const RequestPathAgreementRouteCase cases[] = {
      {"02 01", {{2, "1"}}, true},
      {"0f 12 00 05", {{18, "5"}}, true},
      {"12 08 31 30 2e 31 2e 31 2e 31", {{2, "10.1.1.1"}}, true},
      {"12 07 31 2e 32 2e 33 2e 34 00", {{2, "1.2.3.4"}}, true},
      {"1f 08 12 00 31 30 2e 31 2e 31 2e 31", {{18, "10.1.1.1"}}, true},
      {"01 00 12 0b 31 39 32 2e 31 36 38 2e 31 2e 32 00", {{1, "0"}, {2, "192.168.1.2"}}, true},
      {"", {}, true},
      {"20 01", {}, false},
      {"12 08 31 30", {}, false},
      {"12 07 31 2e 32 2e 33 2e 34", {}, false},
      {"0f 12", {}, false},
  };
  for (const RequestPathAgreementRouteCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto hops = commserver::DecodeRoute(Hex(c.bytes));
    ASSERT_EQ(hops.has_value(), c.valid);
    if (!hops) continue;
    ASSERT_EQ(hops->size(), c.hops.size());
    for (size_t i = 0; i < hops->size(); ++i) {
      EXPECT_EQ((*hops)[i].port, c.hops[i].first);
      EXPECT_EQ((*hops)[i].address, c.hops[i].second);
    }
  }
}

}  // namespace
}  // namespace commserver_test
