// Message handles: lifetime, kinds, reply reading and the signed-reply trailers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "AttributeTestSupport.h"
#include "ConfigFixture.h"
#include "TraceCapture.h"
#include "messaging/MsgHandle.h"
#include "messaging/ResultCodes.h"

namespace {

using Bytes = std::vector<BYTE>;

// Owns one reference to a fresh handle per test. Tests that replace or give up the handle must
// update handle_, since TearDown releases whatever it points to.
class MsgHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pool lock comes before the handle and goes after it, because releasing a handle can
    // release a pooled wait object.
    InitEventPoolLock();
    ASSERT_EQ(CreateMsgHandle(&handle_), S_OK);
  }
  void TearDown() override {
    if (handle_ != nullptr) handle_->Release();
    DeleteEventPoolLock();
  }
  // Gives the record an ordinary copy of the request bytes.
  void SetRequest(const Bytes& request) {
    TzMsgRecord* r = handle_->Record();
    // The old buffer is freed and the new one comes from malloc, matching the allocator used for
    // the record's buffers; memory from new would not fit here.
    std::free(r->SendBuf);
    r->SendBuf = static_cast<BYTE*>(std::malloc(request.size()));
    std::memcpy(r->SendBuf, request.data(), request.size());
    r->SendSize = static_cast<DWORD>(request.size());
  }
  // The last argument false selects the ordinary reply buffer; true would store into the record's
  // temporary buffer, which keeps its fixed size.
  void SetReply(const Bytes& reply) { handle_->StoreReply(reply.data(), reply.size(), false); }
  void SetRawReply(const Bytes& raw) {
    TzMsgRecord* r = handle_->Record();
    std::free(r->rawReplyBuf);
    // malloc(0) may return null, so an empty reply still gets one byte and the buffer stays
    // non-null with a size of 0.
    r->rawReplyBuf = static_cast<BYTE*>(std::malloc(raw.size() == 0 ? 1 : raw.size()));
    if (!raw.empty()) std::memcpy(r->rawReplyBuf, raw.data(), raw.size());
    r->rawReplySize = static_cast<DWORD>(raw.size());
  }
  Bytes StoredReply() const {
    const TzMsgRecord* r = handle_->Record();
    return Bytes(r->ReplyBuf, r->ReplyBuf + r->ReplySize);
  }
  // Checks the result itself and gives the data only where S_OK was expected. size goes in as the
  // capacity of out and comes back as the number of bytes written.
  Bytes ReplyData(HRESULT expected) {
    BYTE out[64];
    DWORD size = sizeof out;
    EXPECT_EQ(handle_->GetReplyData(out, &size), expected);
    return expected == S_OK ? Bytes(out, out + size) : Bytes();
  }

  TraceCapture trace_;
  TzMsgHandle* handle_ = nullptr;
};

TEST_F(MsgHandleTest, AFreshHandleDumpsItsStartValues) {
  ASSERT_EQ(handle_->Dump(), S_OK);
  for (const char* line : {"Dump of MsgHandle Structure:", "PacketID              = 0x0bad      (0-256 are valid)",
                           "attribReplyType       = 0x03", "DetailedLogging       = 1", "NumOfFragments        = 0",
                           "Block Command         = 0", "Attribute List Size   = 0", "Large Read Command    = 0"})
    EXPECT_TRUE(trace_.Contains(line)) << line;
  // The block sizes are dumped for a Block Command only, and a fresh handle is none.
  EXPECT_FALSE(trace_.Contains("Block Command Send Size"));
  // Two counters are kept: the creator's reference counts in RefCount but not in UseCount.
  EXPECT_EQ(handle_->RefCount(), 1);
  EXPECT_EQ(handle_->UseCount(), 0u);
  EXPECT_EQ(CreateMsgHandle(nullptr), E_INVALIDARG);
}

// ReleaseMsgHandle undoes AddMsgHandleUse and nothing else. Without a use to undo it fails and
// keeps the creator's reference, so a surplus call cannot delete a handle its owner still holds.
TEST_F(MsgHandleTest, AReleaseWithoutAUseChangesNothingAndTracesOnce) {
  EXPECT_EQ(ReleaseMsgHandle(handle_), E_FAIL);
  EXPECT_EQ(handle_->RefCount(), 1);
  EXPECT_EQ(handle_->UseCount(), 0u);
  const std::string& text = trace_.text();
  const std::string message = "TZONLINE ATTEMPTED TO DELETE THE MESSAGE HANDLE!";
  ASSERT_NE(text.find(message), std::string::npos);
  // The search goes on one character behind the first match, so any second trace of the message
  // would be found.
  EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos);
  AddMsgHandleUse(handle_);
  EXPECT_EQ(handle_->RefCount(), 2);
  EXPECT_EQ(ReleaseMsgHandle(handle_), S_OK);
  EXPECT_EQ(handle_->RefCount(), 1);
}

TEST_F(MsgHandleTest, RenewOnlyWhenNobodyElseHoldsTheHandle) {
  AddMsgHandleUse(handle_);
  TzMsgHandle* slot = handle_;
  // The added use brings the reference count to 2; renewal is refused and the slot keeps its
  // pointer, so the other holder is not left with a changed handle.
  EXPECT_EQ(RenewMsgHandle(&slot), TzE_MSGINUSE);
  EXPECT_EQ(slot, handle_);
  ReleaseMsgHandle(handle_);
  handle_->Record()->PacketID = 7;
  ASSERT_EQ(RenewMsgHandle(&slot), S_OK);
  // The renewal may put another handle into the slot, so the fixture has to follow it or TearDown
  // would release the old pointer.
  handle_ = slot;
  EXPECT_EQ(handle_->Record()->PacketID, kNoPacketId);
}

TEST_F(MsgHandleTest, UsesOnFourThreadsDeleteTheHandleOnce) {
  // The handle's wait object is released by its destructor: that marks when the deletion happened.
  MessageEvent* wait = nullptr;
  ASSERT_EQ(CreateMessageEvent(&wait, true), S_OK);
  handle_->Record()->pAsync = wait;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this] {
      // Each thread pairs an add with a release while the fixture keeps its own reference, so the
      // count cannot reach 0 here however the threads interleave.
      for (int i = 0; i < 2000; ++i) {
        AddMsgHandleUse(handle_);
        ReleaseMsgHandle(handle_);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(handle_->RefCount(), 1);
  EXPECT_FALSE(wait->released);
  // Four callbacks in flight when the owner lets go: the last of them deletes the handle.
  for (int t = 0; t < 4; ++t) AddMsgHandleUse(handle_);
  // Four uses and the owner's reference make 5. This release leaves 4, and the four threads below
  // take it to 0 in an order nobody controls.
  handle_->Release();
  threads.clear();
  TzMsgHandle* shared = handle_;
  // The handle no longer belongs to the fixture; left set, it would be released again in TearDown
  // after its deletion.
  handle_ = nullptr;
  for (int t = 0; t < 4; ++t) threads.emplace_back([shared] { ReleaseMsgHandle(shared); });
  for (std::thread& thread : threads) thread.join();
  // The wait object can still be read after the handle is gone because its memory belongs to the
  // pool until it is returned.
  EXPECT_TRUE(wait->released) << "the handle was deleted";
  wait->notifyEventClosed = 1;
  ReturnPooledMessageEvent(wait);
}

TEST_F(MsgHandleTest, KindsFollowTheBlockCommandAndSigning) {
  struct Step {
    const char* name;
    void (*act)(TzMsgHandle&);
    DWORD kind;
    bool blockCommand;
  };
  // The steps run in order on one handle, each from the state the last one left, so inserting or
  // moving a row changes those after it. Within a block, kind 9 becomes 10. Unsigning maps 5 and
  // 11 to 1, 8 to 4 and 6 to 0, and leaves an unsigned kind as it is.
  const Step steps[] = {
      {"begin block", [](TzMsgHandle& h) { h.BeginBlockCommand(); }, 1, true},
      {"kind 9 during block", [](TzMsgHandle& h) { h.SetKind(9); }, 10, true},
      {"mark signed", [](TzMsgHandle& h) { h.MarkSigned(); }, 5, true},
      {"unsign block", [](TzMsgHandle& h) { h.Unsign(); }, 1, true},
      {"kind 0 ends block", [](TzMsgHandle& h) { h.SetKind(0); }, 0, false},
      {"signed 8", [](TzMsgHandle& h) { h.MarkSigned(); h.SetKind(8); }, 8, false},
      {"unsign 8", [](TzMsgHandle& h) { h.Unsign(); }, 4, false},
      {"unsign unsigned", [](TzMsgHandle& h) { h.Unsign(); }, 4, false},
      {"signed 11", [](TzMsgHandle& h) { h.MarkSigned(); h.SetKind(11); }, 11, false},
      {"unsign 11", [](TzMsgHandle& h) { h.Unsign(); }, 1, false},
      {"signed 6", [](TzMsgHandle& h) { h.MarkSigned(); h.SetKind(6); }, 6, false},
      {"unsign 6", [](TzMsgHandle& h) { h.Unsign(); }, 0, false},
      {"kind 9 outside block", [](TzMsgHandle& h) { h.SetKind(9); }, 9, false},
  };
  for (const Step& step : steps) {
    step.act(*handle_);
    EXPECT_EQ(handle_->GetKind(), step.kind) << step.name;
    // Setting a kind sets the reply kind along with it; the two part later, when a signed trailer
    // is stripped.
    EXPECT_EQ(handle_->GetReplyKind(), step.kind) << step.name;
    EXPECT_EQ(handle_->IsBlockCommand(), step.blockCommand) << step.name;
  }
}

TEST_F(MsgHandleTest, ParseReplyHeaderChecksServiceAndLengths) {
  // An expected service of 0 accepts any service with the reply bit 0x80 set, except 0x80 alone. A
  // refused reply gives status 0xFF and offset 0.
  struct Case {
    const char* name;
    Bytes reply;
    BYTE expected;
    bool accepted;
    BYTE status;
    size_t offset;
  };
  // A header is the service with 0x80 added, a reserved byte, the status and the number of
  // extended status words. Data starts at 4 + 2 * words: one word gives offset 6, while two words
  // need 8 bytes and the 6 present are refused.
  const Case cases[] = {
      {"reply of 0x4C", {0xCC, 0, 0, 0, 1, 2}, 0x4C, true, 0, 4},
      {"the request itself", {0x4C, 0, 0, 0, 1, 2}, 0x4C, false, 0xFF, 0},
      {"any reply service", {0x81, 0, 0x1E, 0}, 0, true, 0x1E, 4},
      {"reply bit without service", {0x80, 0, 0, 0}, 0, false, 0xFF, 0},
      {"extended status", {0x8E, 0, 1, 1, 0x18, 0x03}, 0, true, 1, 6},
      {"extended status past the end", {0x8E, 0, 1, 2, 0x18, 0x03}, 0, false, 0xFF, 0},
      {"size byte missing", {0x8E, 0, 0}, 0, false, 0xFF, 0},
      {"two bytes", {0x8E, 0}, 0, false, 0xFF, 0},
  };
  for (const Case& c : cases) {
    BYTE status = 0;
    // Starts at a value no row expects, so an offset left unwritten by a refusal is noticed.
    size_t offset = 99;
    EXPECT_EQ(handle_->ParseReplyHeader(&status, &offset, c.reply.data(), c.reply.size(), c.expected), c.accepted)
        << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(offset, c.offset) << c.name;
  }
}

TEST_F(MsgHandleTest, WrappedRepliesAreReadBehindTheEnvelope) {
  handle_->BeginBlockCommand();
  // Envelope 0xB2 with one extended word, the fragment header, then the embedded reply of 0x4C.
  const Bytes wrapped = {0xB2, 0, 0, 1, 0xAA, 0xBB, 1, 0, 0, 0, 0, 0, 0, 0, 0xCC, 0, 0, 0, 9, 8};
  SetReply(wrapped);
  // Hands the stored reply to the block state as a wrapped one; from here on the header parser
  // skips the envelope.
  ASSERT_EQ(handle_->CopyReplyToBlock(true), S_OK);
  EXPECT_TRUE(handle_->IsReplyWrapped());
  BYTE status = 0;
  size_t offset = 0;
  EXPECT_TRUE(handle_->ParseReplyHeader(&status, &offset, wrapped.data(), wrapped.size(), 0x4C));
  // The envelope takes 4 bytes and one extended word of 2, the fragment header 8 and the embedded
  // reply header 4, which makes 18.
  EXPECT_EQ(offset, 18u);
  // The embedded reply starts at byte 14, so its status is byte 16, the first one outside a size
  // of 16.
  EXPECT_FALSE(handle_->ParseReplyHeader(&status, &offset, wrapped.data(), 16, 0x4C))
      << "the embedded status lies past the end";
  Bytes signedEnvelope = wrapped;
  signedEnvelope[0] = 0xB7;
  EXPECT_FALSE(handle_->ParseReplyHeader(&status, &offset, signedEnvelope.data(), signedEnvelope.size(), 0x4C))
      << "an unsigned Block Command is wrapped in 0xB2";
}

// Walks the rule that decides whether a reply yields data. Statuses 0, 0x1E and 0x0A do, 0x08
// becomes TzE_COMM_CIPERROR, and a header that announces more than is there is TzE_MSGSTATE.
TEST_F(MsgHandleTest, ReplyDataByStatus) {
  SetReply({0x81, 0, 0x1E, 0, 1, 2, 3});
  EXPECT_EQ(ReplyData(S_OK), (Bytes{1, 2, 3})) << "an embedded service error still gives its data";
  // One extended word moves the data from byte 4 to byte 6, leaving the single byte 5.
  SetReply({0x81, 0, 0x0A, 1, 0, 0, 5});
  EXPECT_EQ(ReplyData(S_OK), (Bytes{5}));
  SetReply({0x81, 0, 0x08, 0, 5});
  ReplyData(TzE_COMM_CIPERROR);
  SetReply({0x81, 0, 0, 3, 1, 2});
  ReplyData(TzE_MSGSTATE);  // announces six bytes of extended status, has two
  SetReply({0x81, 0, 0, 0, 1, 2, 3, 4});
  // Two bytes of room for four bytes of data: the call fails and puts the needed size 4 into size,
  // so a caller can retry with a larger buffer.
  DWORD size = 2;
  BYTE small[2];
  EXPECT_EQ(handle_->GetReplyData(small, &size), TzE_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(handle_->GetReplyData(nullptr, nullptr), E_INVALIDARG);
  // A capacity of 0 counts as a bad argument, not as a buffer that is too small.
  size = 0;
  EXPECT_EQ(handle_->GetReplyData(small, &size), E_INVALIDARG);
  size = 8;
  BYTE out[8];
  EXPECT_EQ(handle_->GetObjectReplyData(out, &size), S_OK);
  EXPECT_EQ(size, 4u);
}

TEST_F(MsgHandleTest, ExtendedStatusReadsOnlyWordsThatArePresent) {
  struct Case {
    const char* name;
    DWORD kind;
    Bytes reply;
    HRESULT result;
    Bytes words;
  };
  // For kind 10 the words of the embedded reply count, not those of the envelope. Its header
  // follows 4 envelope bytes and 8 more, so the word count is byte 15 and the words start at byte
  // 16. A reply that ends before byte 15 has no words and is no error.
  const Case cases[] = {
      {"one word", 0, {0xD2, 0, 1, 1, 0x18, 0x03}, S_OK, {0x18, 0x03}},
      {"none", 0, {0xD2, 0, 0, 0}, S_OK, {}},
      {"announced past the end", 0, {0xD2, 0, 1, 2, 0x18, 0x03}, TzE_MSGSTATE, {}},
      {"too short", 0, {0xD2, 0}, TzE_MSGSTATE, {}},
      {"kind 10 embedded", 10,
       {0xB2, 0, 0x1E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCC, 0, 1, 1, 0x04, 0x02}, S_OK, {0x04, 0x02}},
      {"kind 10 embedded past the end", 10,
       {0xB2, 0, 0x1E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCC, 0, 1, 2, 0x04, 0x02}, TzE_MSGSTATE, {}},
      {"kind 10 without embedded size", 10, {0xB2, 0, 0x1E, 0, 0, 0}, S_OK, {}},
  };
  for (const Case& c : cases) {
    handle_->Reset();
    if (c.kind == 10) {
      handle_->BeginBlockCommand();
      // Kind 10 is reached by setting kind 9 while a Block Command is open, so the order of these
      // calls matters.
      handle_->SetKind(9);
      handle_->ClearRequest();
    }
    SetReply(c.reply);
    BYTE out[16];
    DWORD size = sizeof out;
    EXPECT_EQ(handle_->GetExtendedStatus(out, &size, true), c.result) << c.name;
    // The words are compared on success only; after a failure nothing is assumed about out and
    // size.
    if (c.result == S_OK) { EXPECT_EQ(Bytes(out, out + size), c.words) << c.name; }
  }
  handle_->Reset();
  // Two announced words are present and take 4 bytes, so a buffer of 2 fails with the needed size
  // returned.
  SetReply({0xD2, 0, 1, 2, 1, 2, 3, 4});
  DWORD size = 2;
  BYTE out[2];
  EXPECT_EQ(handle_->GetExtendedStatus(out, &size, false), TzE_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 4u);
}

TEST_F(MsgHandleTest, ReadDataTakesOffPrefixesOnlyWhenTheyArePresent) {
  struct Case {
    const char* name;
    Bytes request;
    Bytes reply;
    Bytes data;
    WORD type;
    DWORD extra;
  };
  // The request's class and service decide which prefix is expected. A 0x4C read of class 0x6A has
  // a 2-byte type, and services 0x52 and 0x58 of class 0x6D have a 4-byte extra value, low byte
  // first: 1, 0, 0, 0 is 1. If too few bytes follow for the prefix, they all stay data and the
  // type or extra value is 0.
  const Case cases[] = {
      {"data table read", {0x4C, 0x02, 0x20, 0x6A, 0x24, 0x01}, {0xCC, 0, 0, 0, 0xC3, 0, 7, 0}, {7, 0}, 0xC3, 0},
      {"data table, one byte of data", {0x4C, 0x02, 0x20, 0x6A, 0x24, 0x01}, {0xCC, 0, 0, 0, 0xC3}, {0xC3}, 0, 0},
      {"data table, fragmented read", {0x4F, 0x02, 0x20, 0x6A, 0x24, 0x01}, {0xCF, 0, 0, 0, 1, 2}, {1, 2}, 0, 0},
      {"program extra value", {0x52, 0x02, 0x20, 0x6D, 0x24, 0x01}, {0xD2, 0, 0, 0, 1, 0, 0, 0, 9}, {9}, 0, 1},
      {"program, short extra", {0x58, 0x02, 0x20, 0x6D, 0x24, 0x01}, {0xD8, 0, 0, 0, 1, 0}, {1, 0}, 0, 0},
      {"other class", {0x4C, 0x02, 0x20, 0x6C, 0x24, 0x01}, {0xCC, 0, 0, 0, 1, 2}, {1, 2}, 0, 0},
  };
  for (const Case& c : cases) {
    handle_->Reset();
    SetRequest(c.request);
    SetReply(c.reply);
    BYTE out[16];
    DWORD size = sizeof out;
    // Both outputs start at 0xFFFF, so rows that expect 0 prove that the call writes them even
    // without a prefix.
    WORD type = 0xFFFF;
    DWORD extra = 0xFFFF;
    ASSERT_EQ(handle_->GetReadData(out, &size, &type, &extra), S_OK) << c.name;
    EXPECT_EQ(Bytes(out, out + size), c.data) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(extra, c.extra) << c.name;
  }
  handle_->Reset();
  // Five extended words need 10 bytes behind the header and one is present, so the reply is
  // refused before any data is read.
  SetReply({0xCC, 0, 0, 5, 1});
  DWORD size = 16;
  BYTE out[16];
  EXPECT_EQ(handle_->GetReadData(out, &size, nullptr, nullptr), TzE_MSGSTATE);
}

TEST_F(MsgHandleTest, BlockCommandReadDataByClassAndService) {
  struct Case {
    const char* name;
    BYTE classId;
    Bytes reply;
    HRESULT result;
    Bytes data;
  };
  // The request is 0x4C in each row, so it is the reply's service that decides here: 0xCC of class
  // 0x6A loses its 2-byte type, while 0xCF of the same class gives its bytes whole. Which services
  // count as reads depends on the class: 0x4F is refused for 0x6C but passes for 0x6E.
  const Case cases[] = {
      {"data table 0x4C", 0x6A, {0xCC, 0, 0, 0, 0xC4, 0, 1, 2, 3, 4}, S_OK, {1, 2, 3, 4}},
      {"data table 0x4F", 0x6A, {0xCF, 0, 0, 0, 1, 2}, S_OK, {1, 2}},
      {"user template 0x4F", 0x6C, {0xCF, 0, 0, 0, 1, 2}, TzE_MSGSTATE, {}},
      {"user memory 0x53", 0x01, {0xD3, 0, 0, 0, 1, 2}, S_OK, {1, 2}},
      {"ERRD any", 0x6E, {0xCF, 0, 0, 0, 1, 2}, S_OK, {1, 2}},
      {"not a read", 0x6A, {0x8E, 0, 0, 0, 1, 2}, TzE_MSGSTATE, {}},
  };
  for (const Case& c : cases) {
    handle_->Reset();
    handle_->BeginBlockCommand();
    std::vector<BYTE>*request = nullptr, *reply = nullptr;
    // The pointers lead to the handle's own buffers, so the assignments below change the handle
    // directly. They are fetched again after each Reset.
    ASSERT_EQ(handle_->GetBlockBuffers(&request, &reply), S_OK);
    *request = {0x4C, 0x02, 0x20, c.classId, 0x24, 0x01};
    *reply = c.reply;
    BYTE out[16];
    DWORD size = sizeof out;
    EXPECT_EQ(handle_->GetReadData(out, &size, nullptr, nullptr), c.result) << c.name;
    if (c.result == S_OK) { EXPECT_EQ(Bytes(out, out + size), c.data) << c.name; }
  }
}

TEST_F(MsgHandleTest, ANotifyCallbackWithoutAWaitObjectFails) {
  // The failure comes back as E_FAIL and is traced under the function's name, so a caller that
  // drops the result still leaves a sign.
  EXPECT_EQ(AddMessageNotifyCallback(nullptr, nullptr, nullptr, 0), E_FAIL);
  EXPECT_TRUE(trace_.Contains("AddMessageNotifyCallback"));
}

// The type prefix of data table read replies is sized by the display of the data table's attribute 4, so these
// cases run on a written template of that attribute.
class ReplyDataTypeTest : public AttributeLibraryTest {
 protected:
  void SetUp() override {
    AttributeLibraryTest::SetUp();
    InitEventPoolLock();
    ASSERT_EQ(CreateMsgHandle(&handle_), S_OK);
  }
  void TearDown() override {
    if (handle_ != nullptr) handle_->Release();
    DeleteEventPoolLock();
    AttributeLibraryTest::TearDown();
  }
  // Attribute 4 of the data table as one value of the given template type.
  void UseTypeAttribute(const std::string& type) {
    // The parsed templates are kept in a table; unless it is cleared first, the next lookup could
    // still find the type of the previous row.
    ap_ClearTemplateTable();
    WriteTemplate("CIP106r01v01.ADF",
                  TemplateHeader("DataTable") + ".NUMBER = 4\nSize " + type + "|DEC 1 END 1\n.ENDIA\n.ENDCA\n");
  }
  void SetPlainExchange(const Bytes& request, const Bytes& reply) {
    TzMsgRecord* r = handle_->Record();
    // The same replacement as in MsgHandleTest::SetRequest: the buffer must come from malloc
    // because the record's buffers are freed with free.
    std::free(r->SendBuf);
    r->SendBuf = static_cast<BYTE*>(std::malloc(request.size()));
    std::memcpy(r->SendBuf, request.data(), request.size());
    r->SendSize = static_cast<DWORD>(request.size());
    handle_->StoreReply(reply.data(), reply.size(), false);
  }
  void SetBlockExchange(const Bytes& request, const Bytes& reply) {
    // The block buffers belong to an open Block Command, so it has to begin before they are asked
    // for.
    handle_->BeginBlockCommand();
    std::vector<BYTE>*send = nullptr, *received = nullptr;
    ASSERT_EQ(handle_->GetBlockBuffers(&send, &received), S_OK);
    *send = request;
    *received = reply;
  }

  TzMsgHandle* handle_ = nullptr;
};

TEST_F(ReplyDataTypeTest, ThePrefixSizeComesFromTheTypeAttributeDisplay) {
  // The two requests differ in the class byte alone, 0x6A against 0x6B, so the refusals below can
  // come only from the class.
  const Bytes dataTableRead = {0x4C, 0x02, 0x20, 0x6A, 0x24, 0x01};
  const Bytes otherClassRead = {0x4C, 0x02, 0x20, 0x6B, 0x24, 0x01};
  // form is the length of the type prefix in bytes and code the type found in it. Failed rows
  // expect 0 for both.
  struct Case {
    const char* name;
    const char* type;  // of the data table's attribute 4
    bool blockCommand;
    Bytes request;
    Bytes reply;
    HRESULT result;
    WORD form;
    WORD code;
    const char* shown;  // the value the display writes to the trace last; "" nothing shown; null not checked
  };
  // With 4 bytes shown, A0 02 CA 00 is displayed as 0x00CA02A0, which is 13238944; form is 4 and
  // the code is the second word, 0x00CA. With 1 byte shown, C3 01 displays as 195, yet form stays
  // 2 and the code is 0x01C3. An extended status word before the data is skipped first.
  const Case cases[] = {
      {"plain, 2 bytes shown", "BITS16", false, dataTableRead, {0xCC, 0, 0, 0, 0xC4, 0x00, 1, 2, 3, 4}, S_OK, 2,
       0x00C4, "196"},
      {"plain, 1 byte shown", "BITS8", false, dataTableRead, {0xCC, 0, 0x06, 0, 0xC3, 0x01, 9}, S_OK, 2, 0x01C3,
       "195"},
      {"plain, 4 bytes shown", "BITS32", false, dataTableRead, {0xCC, 0, 0, 0, 0xA0, 0x02, 0xCA, 0x00, 7}, S_OK, 4,
       0x00CA, "13238944"},
      {"plain, extended status before the data", "BITS16", false, dataTableRead,
       {0xCC, 0, 0x06, 1, 0x55, 0x66, 0xD3, 0x00}, S_OK, 2, 0x00D3, "211"},
      {"block, 2 bytes shown", "BITS16", true, dataTableRead, {0xCC, 0, 0, 0, 0xC8, 0x00, 5}, S_OK, 2, 0x00C8,
       "200"},
      {"block, 4 bytes shown", "BITS32", true, dataTableRead, {0xCC, 0, 0x06, 0, 0xA0, 0x02, 0xC1, 0x00}, S_OK, 4,
       0x00C1, "12649120"},
      {"plain, one byte of a 2-byte code", "BITS16", false, dataTableRead, {0xCC, 0, 0, 0, 0xC4}, TzE_MSGSTATE, 0,
       0, nullptr},
      {"plain, no data", "BITS16", false, dataTableRead, {0xCC, 0, 0x06, 0}, TzE_MSGSTATE, 0, 0, ""},
      {"block, reply shorter than its header", "BITS16", true, dataTableRead, {0xCC, 0}, TzE_MSGSTATE, 0, 0,
       ""},
      {"plain, extended status past the end", "BITS16", false, dataTableRead, {0xCC, 0, 0x06, 3, 1, 2},
       TzE_MSGSTATE, 0, 0, ""},
      {"plain, not the data table", "BITS16", false, otherClassRead, {0xCC, 0, 0, 0, 0xC4, 0x00}, TzE_MSGSTATE, 0,
       0, ""},
      {"block, not the data table", "BITS16", true, otherClassRead, {0xCC, 0, 0, 0, 0xC4, 0x00}, TzE_MSGSTATE, 0, 0,
       ""},
  };
  for (const Case& c : cases) {
    UseTypeAttribute(c.type);
    handle_->Reset();
    if (c.blockCommand)
      SetBlockExchange(c.request, c.reply);
    else
      SetPlainExchange(c.request, c.reply);
    // Writing the template and preparing the handle may trace too; clearing here leaves only what
    // GetReplyDataType shows.
    trace_.Clear();
    // Starting at 9 makes it visible that a failing call sets both outputs to 0.
    WORD form = 9, code = 9;
    EXPECT_EQ(handle_->GetReplyDataType(&form, &code), c.result) << c.name;
    EXPECT_EQ(form, c.form) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    if (c.shown == nullptr) continue;
    // The display pads its label to 40 columns: the 4 letters of the label and 36 spaces, then the
    // value. The row is compared with the end of the trace, so whatever was traced before it does
    // not matter.
    const std::string row = std::string("Size") + std::string(36, ' ') + c.shown;
    if (*c.shown == '\0')
      EXPECT_FALSE(trace_.Contains("Size")) << c.name << "\n" << trace_.text();
    else
      EXPECT_TRUE(trace_.text().size() >= row.size() &&
                  trace_.text().compare(trace_.text().size() - row.size(), row.size(), row) == 0)
          << c.name << "\n" << trace_.text();
  }
}

TEST_F(MsgHandleTest, SignedTrailersByKind) {
  const Bytes hash = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // Appends the trailer of a signed reply: a 4-byte sequence count, low byte first, and the
  // 20-byte hash, 24 bytes in all. The count bytes 78 56 34 12 read back as 0x12345678.
  auto trailed = [&hash](Bytes reply) {
    const Bytes count = {0x78, 0x56, 0x34, 0x12};
    reply.insert(reply.end(), count.begin(), count.end());
    reply.insert(reply.end(), hash.begin(), hash.end());
    return reply;
  };
  struct Case {
    const char* name;
    DWORD kind;
    Bytes raw;
    Bytes stored;
    DWORD replyKind;
    bool trailerTaken;
  };
  // Without a 24-byte trailer, 26 bytes leave 2 for the reply, less than its 4-byte header. Such a
  // reply is kept whole with its status byte set to 0x22, and no trailer is taken.
  const Bytes twentySix(26, 0);
  Bytes twentySixOk = twentySix;
  twentySixOk[0] = 0xCC;
  Bytes twentySixFailed = twentySixOk;
  twentySixFailed[2] = 0x22;
  // Three bytes cannot even hold a status, so a new reply is made from the request's service: 0x4E
  // with 0x80 gives 0xCE, status 0x22. Otherwise the trailer goes, kind 6 gets service 0xB4 and
  // kind 7 gets 0xB3. Kind 9 also loses its 6-byte envelope if the envelope status is 0; when the
  // embedded header announces words that are not there, everything stays, trailer included.
  const Case cases[] = {
      {"kind 6, three bytes", 6, {0xCC, 0, 0}, {0xCE, 0, 0x22, 0}, 0, false},
      {"kind 6, 26 bytes", 6, twentySixOk, twentySixFailed, 0, false},
      {"kind 6", 6, trailed({0xCC, 0, 0, 0, 7, 8}), {0xB4, 0, 0, 0, 7, 8}, 2, true},
      {"kind 7", 7, trailed({0xCC, 0, 0, 0, 7, 8}), {0xB3, 0, 0, 0, 7, 8}, 3, true},
      {"kind 8", 8, trailed({0x8A, 0, 0, 0, 1, 0}), {0x8A, 0, 0, 0, 1, 0}, 4, true},
      {"kind 11", 11, trailed({0xB7, 0, 0, 0}), {0xB7, 0, 0, 0}, 1, true},
      {"kind 9, envelope status 0", 9, trailed({0xB2, 0, 0, 0, 9, 9, 0xCC, 0, 0, 0, 5}), {0xCC, 0, 0, 0, 5}, 0,
       true},
      {"kind 9, envelope failed", 9, trailed({0xB2, 0, 0x1E, 0, 9, 9}), {0xB2, 0, 0x1E, 0, 9, 9}, 0, true},
      {"kind 9, embedded reply cut", 9, trailed({0xB2, 0, 0, 0, 9, 9, 0xCC, 0, 0, 2}),
       trailed({0xB2, 0, 0x22, 0, 9, 9, 0xCC, 0, 0, 2}), 0, false},
  };
  // The request whose service an "Invalid Reply" answers.
  SetRequest({0x4E, 0x02, 0x20, 0x6A, 0x24, 0x01});
  for (const Case& c : cases) {
    handle_->SetKind(c.kind);
    SetRawReply(c.raw);
    DWORD sequence = 0;
    BYTE got[20] = {};
    // A kind other than the handle's own is refused, and the refusal must leave the raw reply
    // untouched, since the next call strips that same reply.
    EXPECT_FALSE(handle_->StripSignedTrailer(c.kind == 6 ? 7 : 6, &sequence, got, false)) << "another kind";
    ASSERT_TRUE(handle_->StripSignedTrailer(c.kind, &sequence, got, false)) << c.name;
    EXPECT_EQ(StoredReply(), c.stored) << c.name;
    EXPECT_EQ(handle_->GetReplyKind(), c.replyKind) << c.name;
    EXPECT_EQ(sequence, c.trailerTaken ? 0x12345678u : 0u) << c.name;
    // Compares two truth values: the hash must arrive where a trailer was taken, and must not
    // where none was.
    EXPECT_EQ(Bytes(got, got + 20) == hash, c.trailerTaken) << c.name;
  }
}

TEST_F(MsgHandleTest, StoredIntoTheTemporaryBufferWithinItsSize) {
  TzMsgRecord* r = handle_->Record();
  // Six bytes of room for a reply of eight: the copy stops at the buffer's size and the last two
  // bytes are dropped, so 4 header bytes leave the data 1, 2.
  r->tmpBuf = static_cast<BYTE*>(std::malloc(6));
  r->tmpBufSize = 6;
  const Bytes reply = {0xCC, 0, 0, 0, 1, 2, 3, 4};
  handle_->StoreReply(reply.data(), reply.size(), true);
  EXPECT_EQ(r->tmpBufSize, 6u);
  EXPECT_EQ(Bytes(r->tmpBuf, r->tmpBuf + 6), Bytes(reply.begin(), reply.begin() + 6));
  EXPECT_EQ(ReplyData(S_OK), (Bytes{1, 2})) << "the reply rule reads a short temporary reply";
}

TEST_F(MsgHandleTest, TakeContentsSwapsRecordsAndMovesTheBlockState) {
  TzMsgHandle* other = nullptr;
  ASSERT_EQ(CreateMsgHandle(&other), S_OK);
  other->BeginBlockCommand();
  std::vector<BYTE>*request = nullptr, *reply = nullptr;
  other->GetBlockBuffers(&request, &reply);
  *reply = {0xCC, 0, 0, 0};
  other->Record()->PacketID = 12;
  // Remembered to show that the records are swapped and not copied: afterwards the other handle
  // holds this very record, and each record still has one owner.
  TzMsgRecord* mine = handle_->Record();
  ASSERT_EQ(handle_->TakeContentsFrom(other), S_OK);
  EXPECT_EQ(handle_->Record()->PacketID, 12);
  EXPECT_EQ(other->Record(), mine);
  EXPECT_TRUE(handle_->IsBlockCommand());
  // The earlier pointers came from the other handle, so the buffers are asked for again on the
  // handle that received them.
  handle_->GetBlockBuffers(&request, &reply);
  EXPECT_EQ(reply->size(), 4u);
  EXPECT_EQ(handle_->TakeContentsFrom(nullptr), E_INVALIDARG);
  TzMsgHandle* chunk = nullptr;
  ASSERT_EQ(CreateMsgHandle(&chunk), S_OK);
  // Signing an open Block Command gives kind 5. TakeStateFrom carries both the block state and the
  // kind over, so a chunk is treated like the handle it was split from.
  handle_->MarkSigned();
  ASSERT_EQ(chunk->TakeStateFrom(handle_), S_OK);
  EXPECT_TRUE(chunk->IsBlockCommand());
  EXPECT_EQ(chunk->GetKind(), 5u);
  chunk->Release();
  other->Release();
}

}  // namespace

namespace {

using Bytes = std::vector<BYTE>;

// Holds two handles, one for the joined reply and one for a chunk to be joined to it. No test here
// attaches a wait object, so the pool lock is not set up.
class BlockReplyJoins : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateMsgHandle(&whole_), S_OK);
    ASSERT_EQ(CreateMsgHandle(&chunk_), S_OK);
  }
  void TearDown() override {
    whole_->Release();
    chunk_->Release();
  }
  // Begins a Block Command each time, so it also works on a handle whose block was ended by
  // SetKind(0).
  static void SetBlock(TzMsgHandle* handle, const Bytes& request, const Bytes& reply) {
    handle->BeginBlockCommand();
    std::vector<BYTE>*q = nullptr, *r = nullptr;
    handle->GetBlockBuffers(&q, &r);
    *q = request;
    *r = reply;
  }
  static Bytes Reply(TzMsgHandle* handle) {
    std::vector<BYTE>*q = nullptr, *r = nullptr;
    handle->GetBlockBuffers(&q, &r);
    // A handle without block buffers reads as an empty reply instead of a null access.
    return r != nullptr ? *r : Bytes();
  }
  TzMsgHandle* whole_ = nullptr;
  TzMsgHandle* chunk_ = nullptr;
};

TEST_F(BlockReplyJoins, AppendTakesTheChunksDataWithoutItsCount) {
  const Bytes read = {0x4C, 0x02, 0x20, 0x6A, 0x24, 0x01};
  SetBlock(whole_, read, {0xCC, 0, 0, 0, 1, 2});
  // The bytes 02 00 behind the chunk's header are its count. The join drops the 4-byte header and
  // these two and appends 3, 4 to the whole.
  SetBlock(chunk_, read, {0xCC, 0, 0, 0, 0x02, 0x00, 3, 4});
  chunk_->Record()->NumOfFragments = 2;
  whole_->Record()->NumOfFragments = 1;
  ASSERT_EQ(whole_->AppendBlockReply(chunk_), S_OK);
  EXPECT_EQ(Reply(whole_), (Bytes{0xCC, 0, 0, 0, 1, 2, 3, 4}));
  // The chunk's reply is used up by the join, so appending the same chunk again cannot double its
  // data.
  EXPECT_TRUE(Reply(chunk_).empty());
  // Fragment counts add up: 1 of the whole and 2 of the chunk make 3.
  EXPECT_EQ(whole_->GetFragmentCount(), 3);
  SetBlock(chunk_, read, {0x8E, 0, 0, 0});
  EXPECT_EQ(whole_->AppendBlockReply(chunk_), E_INVALIDARG) << "neither a read nor a fragmented read";
  // Kind 0 ends the chunk's Block Command, and a chunk without one is a state error rather than a
  // bad argument.
  chunk_->SetKind(0);
  EXPECT_EQ(whole_->AppendBlockReply(chunk_), TzE_MSGSTATE);
}

TEST_F(BlockReplyJoins, CopyStartsABlockCommandWithTheChunksReply) {
  SetBlock(chunk_, {0x4F, 0x02, 0x20, 0x6A, 0x24, 0x01}, {0xCF, 0, 0, 0, 7});
  chunk_->Record()->NumOfFragments = 4;
  // Unlike an append, the whole needs no Block Command of its own here: the copy opens one and
  // takes the reply with its header. The fragment count is taken over as it is, 4.
  ASSERT_EQ(whole_->CopyBlockReply(chunk_), S_OK);
  EXPECT_TRUE(whole_->IsBlockCommand());
  EXPECT_EQ(Reply(whole_), (Bytes{0xCF, 0, 0, 0, 7}));
  EXPECT_EQ(whole_->GetFragmentCount(), 4);
  chunk_->SetKind(0);
  EXPECT_EQ(whole_->CopyBlockReply(chunk_), TzE_MSGSTATE);
}

TEST_F(BlockReplyJoins, ReplyStatusLooksIntoAnEmbeddedServiceError) {
  // Envelope status 0x1E points to an error inside. The embedded reply starts at byte 12, behind 4
  // envelope bytes and 8 more, so its status is byte 14, here 0x05.
  SetBlock(whole_, {0x32, 0x02, 0x20, 0x02, 0x24, 0x01},
           {0xB2, 0, 0x1E, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xCC, 0, 0x05, 0});
  BYTE embedded = 0;
  EXPECT_EQ(whole_->GetReplyStatus(&embedded, false), 0x1E);
  EXPECT_EQ(embedded, 0x05);
  // These 13 bytes end with the embedded service, so byte 14 does not exist; the envelope status
  // is still returned.
  SetBlock(whole_, {0x32, 0x02, 0x20, 0x02, 0x24, 0x01}, {0xB2, 0, 0x1E, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xCC});
  embedded = 0;
  EXPECT_EQ(whole_->GetReplyStatus(&embedded, false), 0x1E);
  EXPECT_EQ(embedded, 0) << "the embedded reply is cut before its status";
}

TEST_F(BlockReplyJoins, AttributeRepliesOfTheWrongFormAreRefused) {
  whole_->SetKind(0);
  // The vector is a temporary that dies with this statement, so StoreReply has to copy the bytes.
  // 0x81 answers a request for all attributes, which does not fit the list passed below.
  whole_->StoreReply(Bytes{0x81, 0, 0, 0, 1, 0}.data(), 6, false);
  const WORD list[] = {1, 1};
  EXPECT_EQ(whole_->ParseAttributeReply(list, nullptr, 0), E_FAIL) << "a list asked for, all attributes came";
  // 0x8E answers a request for a single attribute, so it cannot be read as all attributes either.
  whole_->StoreReply(Bytes{0x8E, 0, 0, 0}.data(), 4, false);
  EXPECT_EQ(whole_->ParseAttributeReply(nullptr, nullptr, 0), TzE_MSGSTATE);
}

}  // namespace

namespace {

class SignedDumps : public ConfigFixture {};

TEST_F(SignedDumps, KeyedHashesAreTracedOnlyInDetailedMode) {
  TzMsgHandle* handle = nullptr;
  ASSERT_EQ(CreateMsgHandle(&handle), S_OK);
  // The ends are marked with 0xAB and 0xCD, so the checks below can tell that the dump starts at
  // the first byte and reaches the last.
  const BYTE hash[20] = {0xAB, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xCD};
  handle->SetFirmwareHash(hash);
  handle->SetSoftwareHash(hash);
  handle->SetSequenceCount(0x1234);
  handle->DumpSequence();
  handle->DumpSoftwareHash();
  EXPECT_TRUE(trace().Contains("Sequence Count                          00001234h"));
  // Both dumps ran before the detailed mode was switched on: the count is written, the hashes stay
  // out of the trace.
  EXPECT_FALSE(trace().Contains("HMAC"));
  // Switches to the detailed mode; the same two dumps then write the hashes as well.
  as_SetVerbose(nullptr, "40");
  handle->DumpSequence();
  handle->DumpSoftwareHash();
  EXPECT_TRUE(trace().Contains("Firmware HMAC                           ab 01 02"));
  EXPECT_TRUE(trace().Contains("Software HMAC                           ab 01 02"));
  EXPECT_TRUE(trace().Contains("11 12 cd"));
  // Both hashes were set from the same 20 bytes, so they compare equal.
  EXPECT_TRUE(handle->HashesMatch());
  handle->Release();
}

}  // namespace
