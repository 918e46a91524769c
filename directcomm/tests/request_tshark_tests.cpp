// Checks the request builders against Wireshark's CIP dissector: the attribute services, Create and Delete
// decode there to the service, class, instance and attributes (and list counts) the builders were asked for.
// Skipped when tshark or text2pcap is not installed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CipDissector.h"
#include "DissectedRequests.h"
#include "FakeAttributeCodec.h"
#include "HexText.h"
#include "cip/RequestBuilders.h"
#include "cip/RequestContext.h"
#include "cip/RequestParams.h"
#include "cip/RequestPath.h"

namespace {

namespace fs = std::filesystem;

using Decoded = dissected_requests::DecodedRequest;

// Parses a counted path and hands the chain to the caller, who frees it with as_FreeIOI. The first
// byte is the path length in 16-bit words, so "02 20 6b 24 01" announces four bytes. The check
// that the parser consumed every byte catches a count that doesn't match the text after it.
AsIOI* Path(const std::string& hex) {
  const std::vector<BYTE> bytes = HexBytes(hex);
  AsIOI* chain = as_NewIOI(nullptr);
  EXPECT_EQ(as_ParseIOI(chain, bytes.data(), bytes.size(), kIoiByteSize), bytes.size());
  return chain;
}

TEST(RequestTshark, BuiltRequestsDecodeToWhatWasAsked) {
  if (!cip_dissector::Available()) GTEST_SKIP() << "tshark or text2pcap is not installed";
  FakeAttributeCodec codec;
  const WORD values[] = {0, 0x1111, 0x2222, 0x3333};
  // 0x6b is class 107 and 0x68 class 104, which is how they appear in the expected decimal
  // strings.
  AsIOI* identity = Path("02 20 6b 24 01");
  // Instance 300 doesn't fit the 8-bit form 24, so the path uses 25 with a pad byte and the low
  // byte first: 2c 01 is 0x012C.
  AsIOI* wideInstance = Path("03 20 6b 25 00 2c 01");  // instance 300
  AsIOI* program = Path("01 20 68");
  AsIOI* deleted = Path("02 20 6b 24 05");
  // Both lists carry their count in front: three attributes 1, 7 and 261 here, and the single
  // attribute 3 in setList.
  WORD getList[] = {3, 1, 7, 261};
  const WORD setList[] = {1, 3};
  CmCreateParams create{};
  cm_SetCreateItem(&create, 0x0020, 5);
  const CmCreateParams none{};

  struct Case {
    std::function<WORD(BYTE*, DWORD*)> builder;
    // Fields in order: service, class, instance, count of a get list, count of a set list,
    // attributes. Numbers are decimal text, so service 0x0E is "14" and 0x10 is "16". An empty
    // string means the request has no such field.
    Decoded expected;
  };
  const std::vector<Case> cases = {
      {[&](BYTE* b, DWORD* l) { return cm_BuildGetAttributeSingle(identity, 7, b, l); },
       {"14", "107", "1", "", "", {"7"}}},
      {[&](BYTE* b, DWORD* l) { return cm_BuildGetAttributeSingle(wideInstance, 261, b, l); },
       {"14", "107", "300", "", "", {"261"}}},
      {[&](BYTE* b, DWORD* l) { return cm_BuildGetAttributesAll(identity, b, l); }, {"1", "107", "1", "", "", {}}},
      {[&](BYTE* b, DWORD* l) {
         WORD status = 0;
         const CmRequestContext context{&status, b, nullptr, nullptr, l, nullptr, nullptr, nullptr};
         return cm_BuildGetAttributeList(identity, getList, &context);
       },
       {"3", "107", "1", "3", "", {"1", "7", "261"}}},
      {[&](BYTE* b, DWORD* l) { return cm_BuildSetAttributeSingle(identity, 3, values, sizeof values, b, l); },
       {"16", "107", "1", "", "", {"3"}}},
      {[&](BYTE* b, DWORD* l) { return cm_BuildSetAttributesAll(identity, values, sizeof values, b, l); },
       {"2", "107", "1", "", "", {}}},
      {[&](BYTE* b, DWORD* l) {
         WORD count = 0;
         return cm_BuildSetAttributeList(identity, setList, values, sizeof values, &count, b, l);
       },
       {"4", "107", "1", "", "1", {"3"}}},
      {[&](BYTE* b, DWORD* l) { return cm_CreateObject(program, &create, b, l); }, {"8", "104", "", "", "", {}}},
      {[&](BYTE* b, DWORD* l) { return cm_DeleteObject(deleted, &none, b, l); }, {"9", "107", "5", "", "", {}}},
  };
  std::vector<std::vector<BYTE>> requests;
  for (const Case& c : cases) {
    std::vector<BYTE> request(512);
    // The length goes in as the room available and comes back as the bytes written. Without the
    // resize below, the dissector would also be given the unused rest of the 512 bytes.
    DWORD length = static_cast<DWORD>(request.size());
    ASSERT_EQ(c.builder(request.data(), &length), kCmOk);
    request.resize(length);
    requests.push_back(request);
  }
  cip_dissector::ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path pdml = cip_dissector::DissectToPdml(folder.path(), requests);
  ASSERT_FALSE(pdml.empty());
  const std::vector<Decoded> decoded = dissected_requests::DecodeRequests(pdml);
  // Results are matched to cases by position only, so the counts must agree before the loop may
  // index both.
  ASSERT_EQ(decoded.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(decoded[i], cases[i].expected) << HexText(requests[i]);
  for (AsIOI* chain : {identity, wideInstance, program, deleted}) as_FreeIOI(chain);
}

}  // namespace
