/*
 * Checks the functions that build request bytes: plain frames, the attribute services, and the
 * creation and deletion of objects. A builder takes an encoded path, its data, an output buffer
 * and a length that is the capacity on entry and the request's size on return. Most tests go
 * through a helper that supplies a large buffer and returns the status with the bytes as hex text,
 * which tables of cases compare with the expected request. The fake attribute codec supplies the
 * values of the set and create requests, so tests that remove it show which services depend on it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ObjectRequestFixture.h"
#include "cip/ClassRevisions.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/RequestBuilders.h"
#include "cip/RequestContext.h"
#include "cip/RequestParams.h"
#include "cip/RequestPath.h"

namespace {

// Values of the fake templates: attribute n holds 0x1111 * n.
const WORD kValues[] = {0, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555};

class RequestBuilderTest : public ObjectDataTest {
 protected:
  // Gives the path as it appears in a request, with its leading size byte in 16-bit words: 03 20
  // 6b 24 01 30 03 is three words of path.
  static std::string Encoded(const AsIOI* chain) {
    BYTE out[600];
    return HexText(out, as_EncodeIOI(out, sizeof out, chain, kIoiByteSize));
  }
};

// Runs a builder into a roomy buffer: its status, and the request bytes when it succeeded.
struct Built {
  WORD status;
  // Stays empty when the builder fails, so a comparison of the bytes alone also proves success.
  std::string bytes;
};
using RequestBuildersBuilder = std::function<WORD(BYTE*, DWORD*)>;
Built Build(const RequestBuildersBuilder& builder) {
  // The size is above 65,535, so a request whose data has a 16-bit length cannot fail here for
  // lack of room.
  std::vector<BYTE> buffer(70000, 0xEE);
  DWORD length = static_cast<DWORD>(buffer.size());
  const WORD status = builder(buffer.data(), &length);
  // After a failure the length may be the size that was needed, not the size of something written,
  // so the buffer is read on success alone.
  return {status, status == kCmOk ? HexText(buffer.data(), length) : std::string()};
}

TEST_F(RequestBuilderTest, FrameBuildersCopyOnlyTheBytesAfterTheCount) {
  AsIOI* path = Path("02 20 6a 24 01");
  // The count is 2, so the trailing cc must not reach the request. The 32-bit block below has a
  // four-byte count of 3 and an extra 04 for the same purpose.
  const std::vector<BYTE> data16 = HexBytes("02 00 aa bb cc");
  const std::vector<BYTE> data32 = HexBytes("03 00 00 00 01 02 03 04");
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_BuildRequest(0x4C, path, data16.data(), b, l); }).bytes,
            "4c 02 20 6a 24 01 aa bb");
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_BuildRequest(0x4C, path, nullptr, b, l); }).bytes,
            "4c 02 20 6a 24 01");
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_FrameService4B32(path, data32.data(), b, l); }).bytes,
            "4b 02 20 6a 24 01 01 02 03");
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_FrameWrite(path, data16.data(), b, l); }).bytes,
            "4d 02 20 6a 24 01 aa bb");
  BYTE buffer[16];
  DWORD length = sizeof buffer;
  EXPECT_EQ(cm_BuildRequest32(0x4B, nullptr, data32.data(), buffer, &length), kCmNullArgument);
  EXPECT_EQ(cm_BuildRequest32(0x4B, path, data32.data(), nullptr, &length), kCmNullArgument);
  EXPECT_EQ(cm_BuildRequest32(0x4B, path, data32.data(), buffer, nullptr), kCmNullArgument);
  // A missing path gives a different status here than in the 32-bit builder above, which answers
  // kCmNullArgument.
  EXPECT_EQ(cm_BuildRequest(0x4C, nullptr, nullptr, buffer, &length), kCmNoMemory);
}

TEST_F(RequestBuilderTest, CapacityExactlyEnoughSucceedsOneLessHandsBackTheLength) {
  AsIOI* path = Path("03 20 6b 24 01 30 03");
  const std::vector<BYTE> data = HexBytes("04 00 01 02 03 04");
  WORD list[] = {3, 1, 2, 3};
  const WORD setList[] = {2, 1, 3};
  CmCreateParams create{};
  cm_SetCreateItem(&create, 0x0020, 5);
  CmCreateParams remove{};
  cm_SetCreateItem(&remove, 0x0100, 0x20);
  cm_SetCreateItem(&remove, 0x0002, 7);
  AsIOI* classPath = Path("01 20 68");
  AsIOI* memoryPath = Path("02 20 72 24 01");
  struct Case {
    const char* name;
    RequestBuildersBuilder builder;
  };
  const Case cases[] = {
      {"frame", [&](BYTE* b, DWORD* l) { return cm_BuildRequest(0x4C, path, data.data(), b, l); }},
      {"get all", [&](BYTE* b, DWORD* l) { return cm_BuildGetAttributesAll(path, b, l); }},
      {"get single", [&](BYTE* b, DWORD* l) { return cm_BuildGetAttributeSingle(path, 9, b, l); }},
      {"get list",
       [&](BYTE* b, DWORD* l) {
         WORD status = 0;
         // With status 0 and no assembled reply this is a first request, so the whole list is
         // asked for. Only the status, the request buffer and its length are supplied.
         const CmRequestContext context{&status, b, nullptr, nullptr, l, nullptr, nullptr, nullptr};
         return cm_BuildGetAttributeList(path, list, &context);
       }},
      {"set single",
       [&](BYTE* b, DWORD* l) { return cm_BuildSetAttributeSingle(path, 3, kValues, sizeof kValues, b, l); }},
      {"set list",
       [&](BYTE* b, DWORD* l) {
         WORD count = 0;
         return cm_BuildSetAttributeList(path, setList, kValues, sizeof kValues, &count, b, l);
       }},
      {"create", [&](BYTE* b, DWORD* l) { return cm_CreateObject(classPath, &create, b, l); }},
      {"delete", [&](BYTE* b, DWORD* l) { return cm_DeleteObject(memoryPath, &remove, b, l); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first run finds the size that the limits below are taken from. The frame, for example,
    // has 1 service byte, 7 path bytes and 4 data bytes, so 12 must succeed and 11 must fail and
    // hand back 12.
    const Built roomy = Build(c.builder);
    ASSERT_EQ(roomy.status, kCmOk);
    const DWORD required = static_cast<DWORD>(HexBytes(roomy.bytes).size());
    for (DWORD capacity : {DWORD{0}, required - 1}) {
      // Every byte starts as 0xEE and the buffer is longer than the request, so a partial write,
      // or one slightly past the end, changes the count of fillers.
      std::vector<BYTE> buffer(required + 8, 0xEE);
      DWORD length = capacity;
      EXPECT_EQ(c.builder(buffer.data(), &length), kCmBufferTooSmall);
      EXPECT_EQ(length, required);
      EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), static_cast<long>(buffer.size()))
          << "a byte was written";
    }
    // The vector holds exactly the request, so a builder that writes one byte more leaves its
    // storage, which a memory checker can report.
    std::vector<BYTE> exact(required);
    DWORD length = required;
    EXPECT_EQ(c.builder(exact.data(), &length), kCmOk);
    EXPECT_EQ(length, required);
    EXPECT_EQ(HexText(exact), roomy.bytes);
  }
}

TEST_F(RequestBuilderTest, AttributeServices) {
  AsIOI* withAttribute = Path("03 20 6b 24 01 30 03");
  AsIOI* plain = Path("02 20 6b 24 01");
  const WORD setList[] = {3, 1, 3, 9};  // attribute 9 has no value and is dropped
  WORD count = 0;
  struct Case {
    const char* name;
    RequestBuildersBuilder builder;
    const char* bytes;
  };
  // Set all sends attributes 1 and 3 without their numbers and leaves 2 out, while set list puts
  // each number before its value. Both single services name the attribute in the path, which grows
  // from two words to three when it had none.
  const Case cases[] = {
      {"get all", [&](BYTE* b, DWORD* l) { return cm_BuildGetAttributesAll(plain, b, l); }, "01 02 20 6b 24 01"},
      {"get single replaces the attribute",
       [&](BYTE* b, DWORD* l) { return cm_BuildGetAttributeSingle(withAttribute, 7, b, l); },
       "0e 03 20 6b 24 01 30 07"},
      {"get single adds the attribute", [&](BYTE* b, DWORD* l) { return cm_BuildGetAttributeSingle(plain, 7, b, l); },
       "0e 03 20 6b 24 01 30 07"},
      {"set single",
       [&](BYTE* b, DWORD* l) { return cm_BuildSetAttributeSingle(plain, 3, kValues, sizeof kValues, b, l); },
       "10 03 20 6b 24 01 30 03 33 33"},
      {"set all", [&](BYTE* b, DWORD* l) { return cm_BuildSetAttributesAll(plain, kValues, sizeof kValues, b, l); },
       "02 02 20 6b 24 01 11 11 33 33"},
      {"set list",
       [&](BYTE* b, DWORD* l) {
         return cm_BuildSetAttributeList(plain, setList, kValues, sizeof kValues, &count, b, l);
       },
       "04 02 20 6b 24 01 02 00 01 00 11 11 03 00 33 33"},
  };
  for (const Case& c : cases) {
    const Built built = Build(c.builder);
    EXPECT_EQ(built.status, kCmOk) << c.name;
    EXPECT_EQ(built.bytes, c.bytes) << c.name;
  }
  // The count comes from the set list case. It equals the count word in the request, which is 2
  // and not the 3 that were asked for.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Encoded(withAttribute), "03 20 6b 24 01 30 03");  // the caller's path is unchanged
}

TEST_F(RequestBuilderTest, GetAttributeListContinuesAfterAPartialReply) {
  AsIOI* path = Path("02 20 6b 24 01");
  struct Case {
    const char* name;
    WORD lastStatus;
    const char* assembled;
    const char* data;  // the request data expected
  };
  // A continuation needs last status 6 and a delivered count from 1 to 9 at bytes 4 and 5 of the
  // assembled reply. With 3 delivered, 10 - 3 = 7 attributes remain, starting at number 4. Five
  // assembled bytes end in the middle of the count, so that case starts over.
  const Case cases[] = {
      {"first request", 0, nullptr, "0a 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00"},
      {"3 of 10 delivered", 6, "83 00 00 00 03 00", "07 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00"},
      {"9 of 10 delivered", 6, "83 00 00 00 09 00", "01 00 0a 00"},
      {"complete reply", 0, "83 00 00 00 03 00", "0a 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00"},
      // Counts that cannot come from this list ask for the whole list again, never write outside it.
      {"none delivered", 6, "83 00 00 00 00 00", "0a 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00"},
      {"all delivered", 6, "83 00 00 00 0a 00", "0a 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00"},
      {"more than asked", 6, "83 00 00 00 ff ff", "0a 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00"},
      {"no count", 6, "83 00 00 00 03", "0a 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is made afresh for each case, so no case depends on what an earlier call left in
    // it.
    WORD list[11] = {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<BYTE> assembled = c.assembled != nullptr ? HexBytes(c.assembled) : std::vector<BYTE>();
    BYTE* assembledPointer = assembled.empty() ? nullptr : assembled.data();
    DWORD assembledLength = static_cast<DWORD>(assembled.size());
    WORD lastStatus = c.lastStatus;
    BYTE request[100];
    DWORD requestLength = sizeof request;
    const CmRequestContext context{&lastStatus, request,          nullptr, &assembledPointer,
                                   &requestLength, nullptr, &assembledLength, nullptr};
    ASSERT_EQ(cm_BuildGetAttributeList(path, list, &context), kCmOk);
    EXPECT_EQ(HexText(request, requestLength), std::string("03 02 20 6b 24 01 ") + c.data);
  }
}

TEST_F(RequestBuilderTest, SetServicesRefuseWhatDoesNotFit) {
  AsIOI* path = Path("02 20 6b 24 01");
  // Set Attributes All: the 4 bytes of data must stay below the capacity less 15.
  BYTE buffer[64];
  // The limit is stricter than the real size, as the request has 1 + 5 + 4 = 10 bytes. At capacity
  // 19 the test 4 < 19 - 15 fails; at 20 it is 4 < 5 and passes.
  DWORD length = 4 + 15;
  EXPECT_EQ(cm_BuildSetAttributesAll(path, kValues, sizeof kValues, buffer, &length), kCmSetAllTooLarge);
  length = 4 + 16;
  EXPECT_EQ(cm_BuildSetAttributesAll(path, kValues, sizeof kValues, buffer, &length), kCmOk);
  // An attribute without value is a failure (the structure holds attributes 0 and 1 only).
  const WORD errors = as_GetInternalErrorCount();
  // The call before left the request's size in the length, so the capacity has to be set again.
  length = sizeof buffer;
  // Four bytes of values end before attribute 3. Set all refuses the request then, whereas set
  // list drops an attribute without a value and goes on.
  EXPECT_EQ(cm_BuildSetAttributesAll(path, kValues, 4, buffer, &length), kCmAttributeEncodeFailed);
  EXPECT_EQ(as_GetInternalErrorCount(), errors + 1);

  // Set Attribute List beyond 65,535 bytes: the length the list needs comes back.
  std::vector<WORD> list(1 + 16384, 1);
  list[0] = 16384;
  // Starts at a value that cannot be the answer, so the 0 checked below must have been written by
  // the builder.
  WORD count = 99;
  length = sizeof buffer;
  EXPECT_EQ(cm_BuildSetAttributeList(path, list.data(), kValues, sizeof kValues, &count, buffer, &length),
            kCmBufferTooSmall);
  // Each entry takes 2 bytes for the number and 2 for the value, and the count takes 2 more:
  // 65,538 in all. The service byte and the path are not included in this length.
  EXPECT_EQ(length, 2u + 4 * 16384);
  EXPECT_EQ(count, 0);
}

TEST_F(RequestBuilderTest, WithoutTheAttributeLibraryTheSetServicesAreRefused) {
  cm_SetAttributeCodec(nullptr);
  AsIOI* path = Path("02 20 6b 24 01");
  const WORD list[] = {1, 1};
  WORD count = 0;
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_BuildSetAttributeSingle(path, 1, kValues, 12, b, l); }).status,
            kCmRefused);
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_BuildSetAttributesAll(path, kValues, 12, b, l); }).status,
            kCmRefused);
  EXPECT_EQ(
      Build([&](BYTE* b, DWORD* l) { return cm_BuildSetAttributeList(path, list, kValues, 12, &count, b, l); }).status,
      kCmRefused);
  // Get all carries no values, so it needs no codec and still succeeds.
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_BuildGetAttributesAll(path, b, l); }).status, kCmOk);
}

// A creation block from (item, value) pairs; item 0x0040 takes its three words from `words`.
struct Items {
  std::vector<std::pair<WORD, DWORD>> scalars{};
  // Left empty, item 0x0040 is not set at all, which differs from setting it to three zeros: a
  // data table then fails with kCmItemMissing.
  std::vector<DWORD> words{};
  bool generic = false;
  // The generic form is added on top of the single items. Its class is passed in because the block
  // has to name the class that the path creates.
  CmCreateParams Block(const WORD* list, const void* values, DWORD valuesSize, WORD genericClass) const {
    CmCreateParams block{};
    for (const auto& [item, value] : scalars) cm_SetCreateItem(&block, item, value);
    if (!words.empty()) cm_SetCreateWords(&block, words[0], words[1], words[2]);
    if (generic) cm_SetCreateAttributeList(&block, genericClass, list, values, valuesSize);
    return block;
  }
};

TEST_F(RequestBuilderTest, CreatePerClass) {
  const WORD genericList[] = {2, 1, 4};
  struct Case {
    const char* name;
    const char* path;
    // 0 means that the case sets no revision and runs with the freshly reset table.
    WORD revisionClass;
    WORD revision;
    Items items;
    WORD status;
    const char* data;  // the creation data after "08" and the path
  };
  // Creation data is a count followed by attribute numbers and values. The data table's three
  // items become attribute 6 (c4 00), attribute 2 (01 00) and attribute 1 with three 32-bit words.
  // Where an attribute is 16 bits wide the item's upper half is lost, so 0x12345 goes out as 45
  // 23. For user memory, item 0x1000 picks the attribute that receives item 0x0100: 12 gives
  // attribute 12, 7 gives attribute 5.
  const Case cases[] = {
      {"program without items", "01 20 68", 0, 0, {}, kCmOk, "00 00"},
      {"program with a value", "01 20 68", 0, 0, {{{0x0020, 5}}}, kCmOk, "01 00 1a 00 05 00"},
      {"program with an item too many", "01 20 68", 0, 0, {{{0x0100, 5}}}, kCmItemUnexpected, nullptr},
      {"data table", "01 20 6a", 0, 0, {{{0x0020, 0xC4}, {0x0001, 1}}, {10, 0, 0}}, kCmOk,
       "03 00 06 00 c4 00 02 00 01 00 01 00 0a 00 00 00 00 00 00 00 00 00 00 00"},
      {"data table without dimensions", "01 20 6a", 0, 0, {{{0x0020, 0xC4}, {0x0001, 1}}}, kCmItemMissing, nullptr},
      {"data table in the generic form", "01 20 6a", 0, 0, {{}, {}, true}, kCmOk, "02 00 01 00 11 11 04 00 44 44"},
      {"user template needs its size", "01 20 6c", 0, 0, {{}, {}, true}, kCmItemMissing, nullptr},
      {"user template", "01 20 6c", 0, 0, {{{0x0100, 0x01020304}}}, kCmOk, "01 00 04 00 04 03 02 01"},
      {"message at revision 3", "01 20 8d", 141, 3, {}, kCmOk, "00 00"},
      {"message at revision 2 without value", "01 20 8d", 141, 2, {}, kCmItemMissing, nullptr},
      {"message at revision 2", "01 20 8d", 141, 2, {{{0x0100, 0x12345}}}, kCmOk, "01 00 19 00 45 23"},
      {"user memory", "01 20 72", 0, 0, {{{0x0100, 0x100}, {0x1000, 12}}}, kCmOk, "01 00 0c 00 00 01 00 00"},
      {"user memory with a bad selector", "01 20 72", 0, 0, {{{0x0100, 0x100}, {0x1000, 7}}}, kCmOk,
       "01 00 05 00 00 01 00 00"},
      {"connection", "04 20 69 24 01 20 7e 24 00", 0, 0, {{{0x0400, 3}}}, kCmOk, "01 00 01 00 03 00"},
      {"class 172", "01 20 ac", 0, 0, {{{0x0100, 0x10006}}}, kCmOk, "01 00 06 00 06 00"},
      {"class 177 revision 4", "01 20 b1", 177, 4, {{{0x0001, 2}, {0x0020, 9}, {0x2000, 0xFFFFFFFF}}}, kCmOk,
       "02 00 09 00 09 00 0b 00 02 00"},
      {"class 177 revision 4 size only", "01 20 b1", 177, 4, {{{0x0020, 9}, {0x2000, 7}}}, kCmOk,
       "02 00 09 00 09 00 0e 00 07 00 00 00"},
      {"class 177 revision 3", "01 20 b1", 177, 3, {{{0x0020, 9}}}, kCmOk, "00 00"},
      {"class 178 is not checked", "01 20 b2", 0, 0, {{{0x0100, 0}, {0x0001, 4}}}, kCmOk, "01 00 03 00 04 00"},
      {"class 811", "02 21 00 2b 03", 0, 0, {{{0x0100, 1}}, {2, 3, 0}}, kCmOk,
       "03 00 05 00 01 00 00 00 03 00 02 00 00 00 0a 00 03 00 00 00"},
      {"other class", "01 20 99", 0, 0, {}, kCmOk, "00 00"},
      {"other class in the generic form", "01 20 99", 0, 0, {{}, {}, true}, kCmOk, "02 00 01 00 11 11 04 00 44 44"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Revisions live in a table shared by the whole layer. Without this reset, a revision set for
    // one case would still hold in the next.
    as_ResetClassRevisionTable();
    if (c.revisionClass != 0) as_SetLayerClassRevision(c.revisionClass, c.revision);
    AsIOI* path = Path(c.path);
    // The last level of the path names the class to create: in the connection case that is 126,
    // not the 105 of the level above it.
    const WORD classId = as_GetIOIClass(path, kIoiLastNode);
    const CmCreateParams block = c.items.Block(genericList, kValues, sizeof kValues, classId);
    const Built built = Build([&](BYTE* b, DWORD* l) { return cm_CreateObject(path, &block, b, l); });
    EXPECT_EQ(built.status, c.status);
    if (c.data != nullptr) {
      EXPECT_EQ(built.bytes, "08 " + Encoded(path) + " " + c.data);
    }
  }
}

TEST_F(RequestBuilderTest, CreateSetsOrChecksTheCreatedClass) {
  TraceCapture trace;
  AsIOI* noClass = Path("01 24 01");
  // A mismatch of the levels is traced and the request is built all the same.
  AsIOI* wrongLevel = Path("04 20 68 24 01 20 7e 24 00");  // class 126 under a Program level
  // Level 104 stands where 105 is expected, which is what the traced text reports.
  CmCreateParams block{};
  cm_SetCreateItem(&block, 0x0400, 3);
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_CreateObject(wrongLevel, &block, b, l); }).status, kCmOk);
  EXPECT_TRUE(trace.Contains("IOI ERROR: This Class should be 105 for cm_Create_IOConnection()!"));
  // The generic form gives its class to a level without one.
  const WORD list[] = {1, 3};
  CmCreateParams generic{};
  cm_SetCreateAttributeList(&generic, 106, list, kValues, sizeof kValues);
  const Built built = Build([&](BYTE* b, DWORD* l) { return cm_CreateObject(noClass, &generic, b, l); });
  EXPECT_EQ(built.status, kCmOk);
  // Class 106 is appended as 20 6a behind the instance, and the path size grows from one word to
  // two. Attribute 3 with its value follows as the single list entry.
  EXPECT_EQ(built.bytes, "08 02 24 01 20 6a 01 00 03 00 33 33");
}

TEST_F(RequestBuilderTest, CreateIsNotSentWithoutAnAttributeItWasGiven) {
  cm_SetAttributeCodec(nullptr);
  AsIOI* path = Path("01 20 68");
  CmCreateParams block{};
  cm_SetCreateItem(&block, 0x0020, 5);
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_CreateObject(path, &block, b, l); }).status,
            kCmAttributeEncodeFailed);
  CmCreateParams none{};
  // Without items nothing has to be encoded, so the missing codec does not matter and the
  // attribute count is 0.
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_CreateObject(path, &none, b, l); }).bytes, "08 01 20 68 00 00");
}

TEST_F(RequestBuilderTest, DeletePerClass) {
  BYTE key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<BYTE>(i);
  const WORD keyList[] = {1, 5};
  struct Case {
    const char* name;
    const char* path;
    std::function<CmCreateParams()> block;
    WORD status;
    const char* bytes;
  };
  // User memory is deleted with service 4d and two 32-bit values. Item 0x0002 goes out first and
  // item 0x0100 second, whichever was set first. Other classes send service 09 with the bare path
  // and refuse any item.
  const Case cases[] = {
      {"user memory", "02 20 72 24 01",
       [] {
         CmCreateParams b{};
         cm_SetCreateItem(&b, 0x0100, 0x20);
         cm_SetCreateItem(&b, 0x0002, 7);
         return b;
       },
       kCmOk, "4d 02 20 72 24 01 07 00 00 00 20 00 00 00"},
      {"user memory without its number", "02 20 72 24 01",
       [] {
         CmCreateParams b{};
         cm_SetCreateItem(&b, 0x0100, 0x20);
         return b;
       },
       kCmItemMissing, nullptr},
      {"other class", "02 20 6b 24 05", [] { return CmCreateParams{}; }, kCmOk, "09 02 20 6b 24 05"},
      {"other class with an item", "02 20 6b 24 05",
       [] {
         CmCreateParams b{};
         cm_SetCreateItem(&b, 0x0001, 1);
         return b;
       },
       kCmItemUnexpected, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CmCreateParams block = c.block();
    const Built built = Build([&](BYTE* b, DWORD* l) { return cm_DeleteObject(Path(c.path), &block, b, l); });
    EXPECT_EQ(built.status, c.status);
    if (c.bytes != nullptr) {
      EXPECT_EQ(built.bytes, c.bytes);
    }
  }

  AsIOI* keyPath = Path("03 21 00 6a 03 24 01");  // class 874 (16-bit form), instance 1
  CmCreateParams block{};
  // Class 874 sends a key taken from the value structure: the length 10 00, which is 16, and then
  // the 16 bytes in their order.
  cm_SetCreateAttributeList(&block, 874, keyList, key, sizeof key);
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_DeleteObject(keyPath, &block, b, l); }).bytes,
            "09 03 21 00 6a 03 24 01 10 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
  // A value structure smaller than the key, or an empty list, is refused.
  cm_SetCreateAttributeList(&block, 874, keyList, key, 8);
  // Eight bytes cannot supply the 16-byte key, so the request is refused with the same status as a
  // missing item.
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_DeleteObject(keyPath, &block, b, l); }).status, kCmItemMissing);
  const WORD emptyList[] = {0};
  // The block is used again. The full key is back, so the empty list alone causes the refusal.
  cm_SetCreateAttributeList(&block, 874, emptyList, key, sizeof key);
  EXPECT_EQ(Build([&](BYTE* b, DWORD* l) { return cm_DeleteObject(keyPath, &block, b, l); }).status, kCmItemMissing);
}

}  // namespace
