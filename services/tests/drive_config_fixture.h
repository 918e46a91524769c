// The bound model as the configuration tests use it: the cached identity of a tree's drive set directly, keys
// formatted for the stored definitions, small catalogues loaded into the stand-in for a single test, and the
// long-operation bracket depth the server sees.
#pragma once
#include <string>

#include "PVComponents/DriveIdentity.h"
#include "model_fixture.h"

namespace model_test {

struct DriveCodes {
  int brand = 1;
  int language = 0;
  int family = 20;
  int config = 1;
  int major = 3;
  int minor = 1;
};

class DriveConfigFixture : public BoundModelFixture {
 protected:
  // The cached identity of the tree's drive.
  static void SetDrive(CDriveInterface& model, int tree, const DriveCodes& codes) {
    int* brand = nullptr;
    int* family = nullptr;
    switch (tree) {
      case kTreeWorking: brand = &model.m_nDeviceBrandCode; family = &model.m_nDeviceFamilyCode; break;
      case kTreeOnline: brand = &model.m_nOnlineDeviceBrandCode; family = &model.m_nOnlineDeviceFamilyCode; break;
      case kTreeCache: brand = &model.m_nCacheDeviceBrandCode; family = &model.m_nCacheDeviceFamilyCode; break;
      case kTreeEnglish: brand = &model.m_nEnglishDeviceBrandCode; family = &model.m_nEnglishDeviceFamilyCode; break;
      default: brand = &model.m_nEnglishCacheDeviceBrandCode; family = &model.m_nEnglishCacheDeviceFamilyCode; break;
    }
    *brand = codes.brand;
    *family = codes.family;
    model.SetDeviceLanguageCode(codes.language, tree);
    model.SetDeviceConfigCode(codes.config, tree);
    model.SetDeviceRevision(codes.major, codes.minor, tree);
  }

  // A model bound to the default host module (product type 110, no connected communication module) whose
  // working tree's drive has these codes.
  CDriveInterface& ModelWithDrive(const DriveCodes& codes) {
    CDriveInterface& model = BoundModel();
    SetDrive(model, kTreeWorking, codes);
    return model;
  }

  static CString Key(CDriveInterface& model, const DriveCodes& codes, DWORD ratingCode = 0, DWORD ratingOptions = 0) {
    DriveIdentityRecord record;
    model.BuildDriveIdentityRecord(codes.brand, codes.language, codes.family, codes.config, 0, codes.major,
                                   codes.minor, &record);
    record.nRatingCode = ratingCode;
    record.nRatingOptions = ratingOptions;
    CString key;
    FormatDriveIdentity(&record, key);
    return key;
  }

  // Replaces the stand-in's data with these templates and databases.
  void LoadCatalogue(const std::string& body) {
    std::string error;
    ASSERT_TRUE(control().LoadData("<DriveDBStandIn version=\"1\">" + body + "</DriveDBStandIn>", &error)) << error;
  }

  // One template of the family with databases of its configuration codes, revisions and languages.
  static std::string Family(int family, const std::string& configs, const std::string& revisions,
                            const std::string& languages = "0", int brand = 1) {
    const std::string id = "F" + std::to_string(family) + "B" + std::to_string(brand);
    return "<Template id=\"" + id + "\" family=\"" + std::to_string(family) + "\"/><Database template=\"" + id +
           "\" brand=\"" + std::to_string(brand) + "\" config=\"" + configs + "\" languages=\"" + languages +
           "\" revisions=\"" + revisions + "\"/>";
  }

  // Every logged call of the operation was made inside a long-operation bracket (or outside one), and the
  // bracket is closed again now. False when the operation was not called at all.
  bool CalledInBracket(CDriveInterface& model, const char* operation, bool inside) {
    const auto calls = control().Calls(operation);
    for (const auto& call : calls)
      if ((call.bracketDepth >= 1) != inside) return false;
    return !calls.empty() && BracketDepthNow(model) == 0;
  }

  // The long-operation bracket depth of this thread as the server sees it now.
  int BracketDepthNow(CDriveInterface& model) {
    LONG state = 0;
    model.m_pIQXDriveSchemaManager->GetSchemaState(0, &state);
    const auto calls = control().Calls("GetSchemaState");
    return calls.empty() ? -1 : calls.back().bracketDepth;
  }
};

}  // namespace model_test
