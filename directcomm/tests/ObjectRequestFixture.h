// Helpers for the tests of object data requests and Multiple Service Packets: request paths from their
// encoding, read/write data blocks, and request contexts with a request buffer and an assembled reply.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeAttributeCodec.h"
#include "HexText.h"
#include "TraceCapture.h"
#include "cip/ClassRevisions.h"
#include "cip/CountedMemory.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestContext.h"
#include "cip/RequestParams.h"
#include "cip/RequestPath.h"

// A read/write data block written item by item.
struct Block {
  CmRwData data{};
  Block& Length(DWORD value) { return Set(0x0040, &value); }
  Block& Offset(DWORD value) { return Set(0x0080, &value); }
  Block& Address(DWORD value) { return Set(0x0002, &value); }
  Block& Type(WORD value) { return Set(0x0001, &value); }
  Block& BytesPerElement(DWORD value) { return Set(0x0800, &value); }
  Block& ReadParameter(WORD value) { return Set(0x1000, &value); }
  Block& OffsetParameter(WORD value) { return Set(0x2000, &value); }
  Block& Spare16(WORD value) { return Set(0x0200, &value); }
  Block& Spare32(DWORD value) { return Set(0x0400, &value); }
  Block& Mode(BYTE value) { return Set(0x0004, &value); }
  Block& Data(const void* bytes) { return Set(0x0100, &bytes); }
  Block& Masks(DWORD a0, DWORD a1, DWORD a2, DWORD o0, DWORD o1, DWORD o2) {
    const DWORD andMask[3] = {a0, a1, a2}, orMask[3] = {o0, o1, o2};
    Set(0x0010, andMask);
    return Set(0x0020, orMask);
  }
  Block& Trailing(const std::string& hex) {
    const std::vector<BYTE> bytes = HexBytes(hex);
    return Set(0x0008, bytes.data());
  }
  Block& Set(WORD item, const void* value) {
    EXPECT_TRUE(cm_SetRwItem(&data, item, value)) << item;
    return *this;
  }
};

// A request context over its own request buffer (filled with 0xEE) and assembled reply.
struct Context {
  explicit Context(DWORD capacity = 1000) : buffer(capacity, 0xEE), length(capacity) {}
  ~Context() { cm_ReleaseAssembledReply(get()); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  // The latest reply.
  void Receive(const std::vector<BYTE>& reply) {
    received = reply;
    receivedLength = static_cast<DWORD>(received.size());
  }
  std::string Assembled() const { return assembled != nullptr ? HexText(assembled, assembledLength) : ""; }
  // The transfer's previous reply was partial and assembled into these bytes.
  void Partial(const std::vector<BYTE>& reply, WORD status = 6) {
    assembledBytes = reply;
    assembled = assembledBytes.data();
    assembledLength = static_cast<DWORD>(assembledBytes.size());
    lastStatus = status;
  }
  CmRequestContext* get() {
    context = {&lastStatus, buffer.data(),   received.data(),  &assembled,
               &length,     &receivedLength, &assembledLength, &owned};
    return &context;
  }
  std::string Request() const { return HexText(buffer.data(), length); }

  WORD lastStatus = 0;
  std::vector<BYTE> buffer;
  DWORD length;
  std::vector<BYTE> received;
  DWORD receivedLength = 0;
  std::vector<BYTE> assembledBytes;
  BYTE* assembled = nullptr;
  DWORD assembledLength = 0;
  DWORD owned = 0;
  CmRequestContext context{};
};

// Paths, a fresh class revision table, the fake attribute library and a trace capture; counted memory must
// balance.
class ObjectDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    as_ResetClassRevisionTable();
    amount_ = as_GetMemoryCounters().amount;
  }
  void TearDown() override {
    for (AsIOI* chain : chains_) as_FreeIOI(chain);
    EXPECT_EQ(as_GetMemoryCounters().amount, amount_) << "counted memory left allocated";
    as_ResetClassRevisionTable();
  }
  // A request path from its encoding (size byte in words, then the segments).
  AsIOI* Path(const std::string& hex) {
    const std::vector<BYTE> bytes = HexBytes(hex);
    AsIOI* chain = as_NewIOI(nullptr);
    chains_.push_back(chain);
    EXPECT_EQ(as_ParseIOI(chain, bytes.data(), bytes.size(), kIoiByteSize), bytes.size()) << hex;
    return chain;
  }
  static void Revision(const char* option) {
    const char* argv[] = {"program", option};
    as_ApplyClassRevisionOptions(2, argv);
  }

  FakeAttributeCodec codec_;
  TraceCapture trace_;

 private:
  DWORD amount_ = 0;
  std::vector<AsIOI*> chains_;
};
