// The model bound to a drive module of the host stand-in and to the drive database stand-in, with the devices
// the revision, code, language and swap tests put into a tree: drives and adapters made in the server, a host
// placed the way the model places one (its identity cached from the instance), peripherals attached.
#pragma once
#include <string>
#include <vector>

#include "host_bound_model_fixture.h"

namespace model_test {

class ChangeTest : public HostBoundModelTest {
 protected:
  LONG Drive(CDriveInterface& model, int family, int config, int major, int minor, int language = 0) {
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, language, family, config, 0, major,
                                                                           minor, &si),
              S_OK);
    return si;
  }
  LONG RatingDrive(CDriveInterface& model, int config, int rating, int options, int major, int minor) {
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceRating(1, 0, 144, config, rating, options,
                                                                                 0, major, minor, &si),
              S_OK);
    return si;
  }
  // The instance made the tree's host drive, its identity cached from it.
  static void PutHost(CDriveInterface& model, int tree, LONG si) {
    ASSERT_EQ(model.AddPeripheral(tree, 0, si, 0, CString(), CcvInfo()), 1);
  }
  // The instance attached at the port of the tree's host and put there in the model.
  static void Attach(CDriveInterface& model, int tree, int port, LONG si) {
    LONG value = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(model.GetHostSchemaInstance(tree), port, si, &value),
              S_OK);
    model.SetPortSchemaInstance(port, si, tree);
  }
  static CString Key(CDriveInterface& model, int family, int config, int major, int minor, int language = 0) {
    DriveIdentityRecord record;
    model.BuildDriveIdentityRecord(1, language, family, config, 0, major, minor, &record);
    CString key;
    FormatDriveIdentity(&record, key);
    return key;
  }
  bool IsValid(CDriveInterface& model, LONG si) {
    LONG valid = 0;
    model.m_pIQXDriveSchemaManager->IsValidSchemaInstance(si, &valid);
    return valid != 0;
  }
  size_t Creations() {
    return control().Calls("ExternalCreateSchemaInstance").size() +
           control().Calls("ExternalCreateSchemaInstanceV2").size() +
           control().Calls("ExternalCreateSchemaInstanceRatingV2").size() +
           control().Calls("CreateSchemaInstanceV2").size();
  }
  // The inputs of every logged call of the operation, one text per call ("a,b,c").
  std::vector<std::string> Inputs(const char* operation) {
    std::vector<std::string> all;
    for (const auto& call : control().Calls(operation)) {
      std::string text;
      for (const std::string& input : call.inputs) text += (text.empty() ? "" : ",") + input;
      all.push_back(text);
    }
    return all;
  }
  // The long-operation bracket depth of each logged call of the operation.
  std::vector<int> BracketDepths(const char* operation) {
    std::vector<int> depths;
    for (const auto& call : control().Calls(operation)) depths.push_back(call.bracketDepth);
    return depths;
  }
  static std::string Name(CDriveInterface& model, int tree, int port) {
    CString name;
    model.GetPortName(tree, port, name);
    return Utf8(name);
  }
  static std::string Description(CDriveInterface& model, int tree, int port) {
    CString description;
    model.GetPortDescription(tree, port, description);
    return Utf8(description);
  }
};

}  // namespace model_test
