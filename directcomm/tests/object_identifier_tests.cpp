// Object identifiers over request-path chains and read/write data descriptors.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TraceCapture.h"
#include "cip/PacketLayout.h"
#include "messaging/ObjectId.h"
#include "messaging/ReadWriteData.h"
#include "messaging/ResultCodes.h"

namespace {

using Bytes = std::vector<BYTE>;

// The create and copy functions hand out raw pointers that the caller must delete; wrapping them
// in IdPtr frees the identifier even when an ASSERT leaves a test early.
struct IdDeleter {
  void operator()(TzASAInternalObjectID* id) const { delete id; }
};
using IdPtr = std::unique_ptr<TzASAInternalObjectID, IdDeleter>;

// An identifier decoded from a path with its size byte in words.
IdPtr FromPath(const Bytes& path) {
  // Starts as null because a failed EXPECT does not stop the helper: the caller then gets whatever
  // the call stored, so a test that dereferences the result at once does well to ASSERT it first.
  TzASAInternalObjectID* id = nullptr;
  EXPECT_EQ(CreateObjectIDFromPath(&id, path.data(), path.size(), 1), S_OK);
  return IdPtr(id);
}

// The length goes in as the room available and comes back as the bytes used, so the 64-byte buffer
// is cut to the exact encoding. Form 1 writes the path size as one byte, form 0 as two. The
// identifier is const here, so encoding, unlike reading, consumes nothing.
Bytes Encoded(const TzASAInternalObjectID& id, WORD form = 1) {
  Bytes out(64);
  DWORD length = static_cast<DWORD>(out.size());
  EXPECT_EQ(id.Encode(out.data(), static_cast<DWORD>(out.size()), form, &length), S_OK);
  out.resize(length);
  return out;
}

// Class 0x6B, class 0x6C, instance 300, attribute 5.
const Bytes kTwoClasses = {0x05, 0x20, 0x6B, 0x20, 0x6C, 0x25, 0x00, 0x2C, 0x01, 0x30, 0x05};

TEST(ObjectIdentifier, ReadersConsumeInChainOrder) {
  IdPtr id = FromPath(kTwoClasses);
  ASSERT_NE(id, nullptr);
  WORD classId = 0;
  EXPECT_EQ(id->GetClass(&classId), S_OK);
  EXPECT_EQ(classId, 0x6B);
  EXPECT_EQ(id->GetClass(&classId), S_OK);
  EXPECT_EQ(classId, 0x6C);
  EXPECT_EQ(id->GetClass(&classId), TzE_NOTEMPLATE);
  // Searching the raw chain shows that the two successful reads took their segments out of it,
  // rather than just moving a read position.
  EXPECT_EQ(as_FindIOISegment(id->Path(), kIoiClass), nullptr) << "no class segment is left";
  DWORD instance = 0;
  WORD attribute = 0;
  EXPECT_EQ(id->GetInstance(&instance), S_OK);
  // The padded 16-bit segment 0x25 0x00 carries 0x2C 0x01 low byte first: 0x012C is 300. Using up
  // the classes has not touched the instance or attribute.
  EXPECT_EQ(instance, 300u);
  EXPECT_EQ(id->GetAttribute(&attribute), S_OK);
  EXPECT_EQ(attribute, 5);
  DWORD member = 0;
  EXPECT_EQ(id->GetMember(&member), TzE_NOTEMPLATE);
  // No class is left by now, so TzE_BADVALUE instead of TzE_NOTEMPLATE shows that the null pointer
  // is checked before the chain is searched.
  EXPECT_EQ(id->GetClass(nullptr), TzE_BADVALUE);
}

TEST(ObjectIdentifier, SetInstanceRefusesValuesAboveSixteenBits) {
  TzASAInternalObjectID* raw = nullptr;
  ASSERT_EQ(CreateObjectID(&raw), S_OK);
  IdPtr id(raw);
  ASSERT_EQ(id->SetClass(0x6B), S_OK);
  const Bytes before = Encoded(*id);
  EXPECT_EQ(id->SetInstance(0x10000), TzE_BADVALUE);
  EXPECT_EQ(Encoded(*id), before) << "a refused instance leaves the chain unchanged";
  EXPECT_EQ(id->SetInstance(0xFFFF), S_OK);
  // The largest accepted instance needs the 16-bit segment: two class bytes and four instance
  // bytes make six, hence the size byte of 3 words.
  EXPECT_EQ(Encoded(*id), (Bytes{0x03, 0x20, 0x6B, 0x25, 0x00, 0xFF, 0xFF}));
  // A second class goes into a new node.
  EXPECT_EQ(id->SetClass(0x6C), S_OK);
  EXPECT_EQ(as_NumberofIOIs(id->Path(), nullptr), 2);
}

TEST(ObjectIdentifier, EncodeReportsTheLengthItNeeds) {
  IdPtr id = FromPath(kTwoClasses);
  BYTE out[64];
  // A length of 0 claims no room, so the call fails although the 64-byte array would do. The
  // length still comes back as the need: one size byte plus ten path bytes, 11.
  DWORD length = 0;
  EXPECT_EQ(id->Encode(out, sizeof out, 1, &length), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(length, kTwoClasses.size());
  length = 100;
  EXPECT_EQ(id->Encode(nullptr, 0, 1, &length), S_OK) << "a null buffer only measures";
  EXPECT_EQ(length, kTwoClasses.size());
  EXPECT_EQ(id->Encode(out, sizeof out, 1, nullptr), TzE_BADVALUE);
  // The 16-bit size form is one byte longer.
  const Bytes wide = Encoded(*id, 0);
  EXPECT_EQ(wide, (Bytes{0x05, 0x00, 0x20, 0x6B, 0x20, 0x6C, 0x25, 0x00, 0x2C, 0x01, 0x30, 0x05}));
}

TEST(ObjectIdentifier, EncodeOfALongChainFailsWithItsLength) {
  // 602 bytes of path: longer than any fixed work area a caller might assume; the length is measured first.
  TzASAInternalObjectID* raw = nullptr;
  ASSERT_EQ(CreateObjectID(&raw), S_OK);
  IdPtr id(raw);
  // Values from 0x100 up do not fit an 8-bit segment, and each repeated SetClass adds to the chain
  // instead of replacing the class before it.
  for (int i = 0; i < 150; ++i) ASSERT_EQ(id->SetClass(static_cast<WORD>(0x100 + i)), S_OK);
  DWORD length = 0;
  // Measuring with a null buffer still honours the incoming length: 0 fails here, while 100 was
  // enough for the short path in the test above. Both calls report the need.
  ASSERT_EQ(id->Encode(nullptr, 0, 0, &length), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(length, 2u + 150u * 4u) << "16-bit classes take four bytes each";
  Bytes out(length);
  DWORD room = length;
  EXPECT_EQ(id->Encode(out.data(), static_cast<DWORD>(out.size()), 0, &room), S_OK);
  EXPECT_EQ(room, length);
  // The length is both input and output, so it is set again before each call. Here it claims all
  // 602 bytes while the buffer size argument says 601, and the smaller of the two must win.
  room = length;
  EXPECT_EQ(id->Encode(out.data(), length - 1, 0, &room), TzE_COMM_BUFFERTOOSMALL)
      << "the buffer's own size bounds the copy too";
}

TEST(ObjectIdentifier, CreateFromPathChecksTheFirstBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
    WORD form;
    HRESULT result;
  };
  // The size counts 16-bit words after the size field. Size 0x03 promises six bytes where two
  // follow, which is TzE_COMM_BADPATH; a malformed size or first byte is TzE_BADVALUE instead. In
  // form 0 the bytes 0x01 0x01 would mean 257 words and are refused as a bad value, not as a short
  // path.
  const Case cases[] = {
      {"zero size, form 1", {0x00, 0x20, 0x6B}, 1, TzE_BADVALUE},
      {"zero size, form 0", {0x00, 0x00, 0x20, 0x6B}, 0, TzE_BADVALUE},
      {"zero size, other form", {0x00, 0x20, 0x6B}, 2, TzE_BADVALUE},
      {"form 1, empty first path byte", {0x01, 0x00, 0x6B}, 1, TzE_BADVALUE},
      {"form 0, high size byte set", {0x01, 0x01, 0x20, 0x6B}, 0, TzE_BADVALUE},
      {"form 1", {0x01, 0x20, 0x6B}, 1, S_OK},
      {"form 0", {0x01, 0x00, 0x20, 0x6B}, 0, S_OK},
      {"path longer than the bytes", {0x03, 0x20, 0x6B}, 1, TzE_COMM_BADPATH},
      {"one byte", {0x01}, 1, TzE_BADVALUE},
  };
  TzASAInternalObjectID earlier;
  for (const Case& c : cases) {
    // Starts non-null, so a null afterwards must have been stored by the call and cannot be left
    // over.
    TzASAInternalObjectID* id = &earlier;
    EXPECT_EQ(CreateObjectIDFromPath(&id, c.bytes.data(), c.bytes.size(), c.form), c.result) << c.name;
    EXPECT_EQ(id != nullptr, c.result == S_OK) << c.name << ": out is null after a failure";
    // A successful row owns its new identifier; on a failed row the pointer is null and delete
    // does nothing.
    delete id;
  }
  EXPECT_EQ(CreateObjectIDFromPath(nullptr, kTwoClasses.data(), kTwoClasses.size(), 1), E_INVALIDARG);
}

TEST(ObjectIdentifier, CopyIsDeepAndFailedCopyKeepsTheDestination) {
  IdPtr source = FromPath(kTwoClasses);
  TzASAInternalObjectID* dst = nullptr;
  ASSERT_EQ(CopyObjectID(&dst, source.get()), S_OK);
  IdPtr copy(dst);
  WORD classId = 0;
  // Reading consumes the copy's first class segment. If the two shared nodes, the source would now
  // encode without class 0x6B.
  ASSERT_EQ(copy->GetClass(&classId), S_OK);
  EXPECT_EQ(Encoded(*source), kTwoClasses) << "reading the copy leaves the source whole";
  TzASAInternalObjectID empty;  // without a path
  // Preset to the existing copy to show that a failed copy leaves the out pointer alone, unlike
  // CreateObjectIDFromPath, which sets it to null. The copy still belongs to the IdPtr.
  TzASAInternalObjectID* kept = copy.get();
  EXPECT_EQ(CopyObjectID(&kept, &empty), TzE_NOOBJECTPATH);
  EXPECT_EQ(kept, copy.get());
  EXPECT_EQ(CopyObjectID(nullptr, source.get()), E_INVALIDARG);
  EXPECT_EQ(CopyObjectID(&kept, nullptr), E_INVALIDARG);
  DWORD length = 0;
  EXPECT_EQ(empty.Encode(nullptr, 0, 1, &length), TzE_NOOBJECTPATH);
  EXPECT_EQ(empty.SetClass(1), TzE_NOOBJECTPATH);
}

TEST(ReadWriteData, SettersMarkPresenceAndGettersReadWhatIsStored) {
  TzASAReadWriteData data;
  ASSERT_NE(data.Block(), nullptr);
  EXPECT_FALSE(data.HasLength());
  // Starts at 7 so that the 0 read back proves the getter wrote the stored value.
  DWORD value = 7;
  EXPECT_EQ(data.GetLength(&value), S_OK) << "getters do not look at the presence bit";
  EXPECT_EQ(value, 0u);
  const BYTE payload[4] = {1, 2, 3, 4};
  ASSERT_EQ(data.SetLength(40), S_OK);
  ASSERT_EQ(data.SetOffset(3), S_OK);
  ASSERT_EQ(data.SetMemoryAddress(0x12345678), S_OK);
  // Stores the address, not the bytes, as the comparison with the payload below shows; the
  // caller's buffer must outlive its use through the descriptor.
  ASSERT_EQ(data.SetDataPointer(payload), S_OK);
  EXPECT_TRUE(data.HasLength() && data.HasOffset() && data.HasMemoryAddress() && data.HasDataPointer());
  EXPECT_FALSE(data.HasDataType() || data.HasTypeDescriptor());
  EXPECT_EQ(data.Block()->header.present2 & 0x0080, 0x0080) << "the offset lives in presence word 2";
  const void* pointer = nullptr;
  EXPECT_EQ(data.GetDataPointer(&pointer), S_OK);
  EXPECT_EQ(pointer, payload) << "the data pointer keeps the whole address";
  EXPECT_EQ(data.GetOffset(&value), S_OK);
  EXPECT_EQ(value, 3u);
  EXPECT_EQ(data.GetOffset(nullptr), TzE_BADVALUE);
}

TEST(ReadWriteData, CopyKeepsBlockAndTransferLimit) {
  TzASAReadWriteData source;
  source.SetLength(12);
  source.SetTransferLimit(250);
  TzASAReadWriteData* dst = nullptr;
  ASSERT_EQ(CopyReadWriteData(&dst, &source), S_OK);
  std::unique_ptr<TzASAReadWriteData> copy(dst);
  EXPECT_EQ(copy->GetTransferLimit(), 250u);
  // Separate blocks mean that later setters on one descriptor do not show in the other, and each
  // can be destroyed on its own.
  EXPECT_NE(copy->Block(), source.Block());
  EXPECT_TRUE(copy->HasLength());
  EXPECT_EQ(CopyReadWriteData(nullptr, &source), E_INVALIDARG);
}

TEST(ReadWriteData, TransferLimitQueryTakesTheIdentifiersChainAndTheDescriptorsBlock) {
  IdPtr id = FromPath({0x02, 0x20, 0x6A, 0x24, 0x01});
  TzASAReadWriteData data;
  DWORD elements = 0, bytes = 0;
  WORD classId = 0;
  // The class comes out of the path, where 0x6A is 106. The query works on the bare chain and
  // block, so it needs neither wrapper object.
  EXPECT_EQ(as_GetObjectTransferLimits(&elements, &bytes, &classId, id->Path(), data.Block()), S_OK);
  EXPECT_EQ(classId, 106);
}

}  // namespace
