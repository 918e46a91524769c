// The one reader of a CIP port segment (cip/PortSegment), which the request path chains and the path texts decode
// with: every segment the one writer makes reads back as written, and every segment cut short is refused
// within the bytes given, saying how many it needs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cip/PortSegment.h"

namespace {

const WORD kPorts[] = {0, 1, 2, 14, 15, 16, 18, 255, 256, 0x1234, 0xFFFF};
const BYTE kAddressSizes[] = {0, 1, 2, 3, 4, 7, 8, 60, 61, 254, 255};

std::vector<BYTE> Address(BYTE size) {
  std::vector<BYTE> address(size);
  for (size_t i = 0; i < address.size(); ++i) address[i] = static_cast<BYTE>(0xA0 + i);
  return address;
}

std::vector<BYTE> Encoded(WORD port, const std::vector<BYTE>& address) {
  std::vector<BYTE> bytes(PortSegmentLength(port, address.size()));
  ByteWriter out(bytes.data(), bytes.size());
  EXPECT_TRUE(WritePortSegment(out, port, address.data(), static_cast<BYTE>(address.size())));
  EXPECT_EQ(out.Position(), bytes.size());
  return bytes;
}

// The first `count` bytes, in memory of exactly that size, so that a read past them is an error the address
// sanitizer reports.
std::unique_ptr<BYTE[]> Prefix(const std::vector<BYTE>& bytes, size_t count) {
  std::unique_ptr<BYTE[]> copy(new BYTE[count]);
  std::copy(bytes.begin(), bytes.begin() + static_cast<long>(count), copy.get());
  return copy;
}

TEST(PortSegmentRead, EverySegmentWrittenReadsBackWithItsPortAddressAndLength) {
  for (const WORD port : kPorts)
    for (const BYTE size : kAddressSizes) {
      SCOPED_TRACE(::testing::Message() << "port " << port << ", address of " << int{size} << " bytes");
      const std::vector<BYTE> address = Address(size);
      const std::vector<BYTE> bytes = Encoded(port, address);
      const std::unique_ptr<BYTE[]> exact = Prefix(bytes, bytes.size());
      DecodedPortSegment segment;
      ASSERT_EQ(ReadPortSegment(exact.get(), bytes.size(), segment), PortSegmentRead::kOk);
      EXPECT_EQ(segment.port, port);
      EXPECT_EQ(segment.addressSize, size);
      EXPECT_EQ(segment.length, bytes.size());
      EXPECT_EQ(std::vector<BYTE>(segment.address, segment.address + segment.addressSize), address);
      // Bytes after the segment (the next segment of a path) are not the segment's.
      std::vector<BYTE> longer = bytes;
      longer.insert(longer.end(), {0x20, 0x01});
      ASSERT_EQ(ReadPortSegment(longer.data(), longer.size(), segment), PortSegmentRead::kOk);
      EXPECT_EQ(segment.length, bytes.size());
    }
}

TEST(PortSegmentRead, ASegmentCutShortIsRefusedWithinItsBytesSayingWhatItNeeds) {
  for (const WORD port : kPorts)
    for (const BYTE size : kAddressSizes) {
      SCOPED_TRACE(::testing::Message() << "port " << port << ", address of " << int{size} << " bytes");
      const std::vector<BYTE> bytes = Encoded(port, Address(size));
      for (size_t count = 1; count < bytes.size(); ++count) {
        SCOPED_TRACE(::testing::Message() << count << " of " << bytes.size() << " bytes");
        const std::unique_ptr<BYTE[]> prefix = Prefix(bytes, count);
        DecodedPortSegment segment;
        ASSERT_EQ(ReadPortSegment(prefix.get(), count, segment), PortSegmentRead::kTruncated);
        EXPECT_EQ(segment.address, nullptr);
        if (count == 1) {
          // The segment byte alone tells the port's width, not the size of a sized address.
          EXPECT_EQ(segment.length, port >= 15 ? 4u : 2u);
          EXPECT_EQ(segment.addressSize, 0);
        } else {
          EXPECT_EQ(segment.length, bytes.size());
          EXPECT_EQ(segment.addressSize, size);
        }
      }
    }
  DecodedPortSegment segment;
  EXPECT_EQ(ReadPortSegment(nullptr, 0, segment), PortSegmentRead::kTruncated);
  EXPECT_EQ(segment.length, 0u);
  EXPECT_EQ(ReadPortSegment(nullptr, 8, segment), PortSegmentRead::kTruncated);
}

}  // namespace
