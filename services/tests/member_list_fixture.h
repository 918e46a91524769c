// The drive model with a working tree (and its English copy) built in the drive database stand-in: a drive at
// port 0 and optionally a communication adapter at port 5, with the datalink enables, datalink values,
// adapter words and static-assembly links a test writes through the server. Shared by the datalink and the
// member list tests; the checked-in member lists are read from golden/.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drive_config_fixture.h"

namespace model_test {

struct TreeDrive {
  int family = 20;
  int config = 0;
  int major = 3;
  int minor = 1;
};

inline constexpr TreeDrive kDirectDrive{20, 0, 3, 1};
inline constexpr TreeDrive kIndirectDrive{144, 4, 3, 1};
inline constexpr TreeDrive kEmbeddedControllerDrive{60, 0, 2, 1};

struct Tree {
  LONG host = 0;
  LONG adapter = 0;
};

class MemberListFixture : public DriveConfigFixture {
 public:

  // The drive in the working tree and its English copy, with adapter 0/9 at port 5 when asked.
  Tree BuildTree(CDriveInterface& model, const TreeDrive& drive, bool withAdapter = true) {
    Tree tree;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, drive.family, drive.config, 0,
                                                                           drive.major, drive.minor, &tree.host),
              S_OK);
    SetDrive(model, kTreeWorking, {1, 0, drive.family, drive.config, drive.major, drive.minor});
    model.m_nLocale = 1033;  // the English copy shares the working tree's instances
    for (int t : {kTreeWorking, kTreeEnglish}) model.SetPortSchemaInstance(0, tree.host, t);
    if (withAdapter) {
      EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &tree.adapter),
                S_OK);
      LONG value = 0;
      EXPECT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(tree.host, kAdapterPort, tree.adapter, &value), S_OK);
      for (int t : {kTreeWorking, kTreeEnglish}) model.SetPortSchemaInstance(kAdapterPort, tree.adapter, t);
      model.m_nConnectedCommModulePort = model.m_nEnglishConnectedCommModulePort = kAdapterPort;
      model.m_nConnectedCommModuleFamilyCode = 0;
      model.m_nConnectedCommModuleConfigCode = 9;
    }
    return tree;
  }

  static void Enable(CDriveInterface& model, const Tree& tree, LONG a, LONG b, LONG c, LONG d) {
    ASSERT_EQ(model.m_pIQXDrivePeerCommunication->SetDataLinkEnables(tree.adapter, a, b, c, d), S_OK);
  }
  // The values of a datalink list of the drive ("v1,v2,").
  static void SetList(CDriveInterface& model, LONG si, LONG list, const char16_t* values) {
    ASSERT_EQ(model.m_pIQXDrivePeerCommunication->SetDataLinksList(si, list, 2, CComBSTR(values)), S_OK) << list;
  }
  static void SetValue(CDriveInterface& model, LONG si, LONG parameter, LONG value) {
    ASSERT_EQ(model.m_pIQXDriveParameter->SetParameterValue(si, parameter, value), S_OK) << parameter;
  }
  static LONG Value(CDriveInterface& model, LONG si, LONG parameter) {
    LONG value = -1;
    EXPECT_EQ(model.m_pIQXDriveParameter->GetParameterValue(si, parameter, 0, &value), S_OK) << parameter;
    return value;
  }

  static std::filesystem::path GoldenFolder() { return KPL_SERVICES_GOLDEN_DIR; }
  // The checked-in text, byte for byte.
  static std::string Golden(const std::string& name) {
    std::ifstream in(GoldenFolder() / name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

}  // namespace model_test
