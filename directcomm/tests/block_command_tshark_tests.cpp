// The requests the packet server sends as Block Commands, as the device put them together from their
// fragments, checked against Wireshark's CIP dissector: each decodes to its service with the class, instance
// and attribute list built. (The fragment service itself is vendor-specific.) Skipped when tshark or text2pcap
// is not installed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BlockCommandFixture.h"
#include "CipDissector.h"
#include "DissectedRequests.h"
#include "FakeAttributeCodec.h"
#include "cip/RequestParams.h"
#include "messaging/ObjectId.h"

namespace packet_exchange_test {
namespace {

namespace fs = std::filesystem;

struct BlockDecoded {
  std::string service, classId, instance, getListCount, setListCount;
  bool operator==(const BlockDecoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const BlockDecoded& d) {
  return out << "service " << d.service << " class " << d.classId << " instance " << d.instance << " get count "
             << d.getListCount << " set count " << d.setListCount;
}

// The requests' ids and list counts; the attribute ids of the long lists are left out.
std::vector<BlockDecoded> DecodeBlockRequests(const fs::path& pdml) {
  std::vector<BlockDecoded> packets;
  for (const dissected_requests::DecodedRequest& r : dissected_requests::DecodeRequests(pdml))
    packets.push_back({r.service, r.classId, r.instance, r.getListCount, r.setListCount});
  return packets;
}

class BlockCommandTsharkTest : public BlockCommandTest {};

TEST_P(BlockCommandTsharkTest, ReassembledRequestsDecodeToTheirServiceAndIds) {
  if (!cip_dissector::Available()) GTEST_SKIP() << "tshark or text2pcap is not installed";
  const CmAttributeCodec layerCodec = cm_GetAttributeCodec();
  {
    FakeAttributeCodec codec;
    // The lists are answered with as many attributes as asked; create and delete with success.
    ScriptReply({0x83, 0x00, 0x00, 0x00, 0x2C, 0x01});
    ScriptReply({0x84, 0x00, 0x00, 0x00, 0xFA, 0x00});
    AnswerEveryRequest({});
    const auto object = [](WORD classId, DWORD instance) {
      TzASAInternalObjectID* id = nullptr;
      EXPECT_EQ(CreateObjectID(&id), S_OK);
      id->SetClass(classId);
      if (instance != 0) id->SetInstance(instance);
      return std::unique_ptr<TzASAInternalObjectID>(id);
    };
    // Lists long enough that every request goes in several fragments.
    std::vector<WORD> getList = {300};
    for (WORD i = 1; i <= 300; ++i) getList.push_back(i);
    std::vector<WORD> setList = {250};
    for (WORD i = 1; i <= 250; ++i) setList.push_back(i == 2 ? 3 : 1);
    std::vector<WORD> values(300, 0x1234);
    CmCreateParams create{};
    cm_SetCreateItem(&create, 0x0020, 5);
    const CmCreateParams none{};

    const auto identity = object(107, 1);
    const auto program = object(104, 0);
    const auto deleted = object(107, 5);
    TzBlockCommandArgs getArgs;
    getArgs.attributeList = getList.data();
    TzBlockCommandArgs setArgs;
    setArgs.attributeList = setList.data();
    setArgs.values = values.data();
    setArgs.valuesSize = values.size() * sizeof(WORD);
    TzBlockCommandArgs createArgs;
    createArgs.createParams = &create;
    TzBlockCommandArgs deleteArgs;
    deleteArgs.createParams = &none;
    EXPECT_EQ(server_->DispatchBlockCommand(kBlockGetAttributeList, handle_, identity.get(), &getArgs), S_OK);
    EXPECT_EQ(server_->DispatchBlockCommand(kBlockSetAttributeList, handle_, identity.get(), &setArgs), S_OK);
    EXPECT_EQ(server_->DispatchBlockCommand(kBlockCreate, handle_, program.get(), &createArgs), S_OK);
    EXPECT_EQ(server_->DispatchBlockCommand(kBlockDelete, handle_, deleted.get(), &deleteArgs), S_OK);
  }
  cm_SetAttributeCodec(&layerCodec);

  std::vector<std::vector<BYTE>> requests;
  for (uint32_t i = 0; !BlockRequest(i).empty(); ++i) requests.push_back(BlockRequest(i));
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_GT(RequestCount() - first_, 4u) << "the lists went in several fragments";
  cip_dissector::ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path pdml = cip_dissector::DissectToPdml(folder.path(), requests);
  ASSERT_FALSE(pdml.empty());
  const std::vector<BlockDecoded> expected = {
      {"3", "107", "1", "300", ""},
      {"4", "107", "1", "", "250"},
      {"8", "104", "", "", ""},
      {"9", "107", "5", "", ""},
  };
  EXPECT_EQ(DecodeBlockRequests(pdml), expected);
}

INSTANTIATE_TEST_SUITE_P(Editions, BlockCommandTsharkTest, ::testing::Values(kEditionClassic));

}  // namespace
}  // namespace packet_exchange_test
