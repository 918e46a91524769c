// A new module of a project in the port layout, with the port texts read from its working tree and the project
// saved and opened again: for the tests that a change re-creating a port's device keeps the user's port texts.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ProjectFile.h"
#include "cstring_utf8.h"
#include "stored_module_fixture.h"

namespace model_test {

class PortTextsChangeTest : public model_test::StoredModuleTest {
 protected:
  // A new module of a project in the port layout, made by the model's new-module road and saved: a drive
  // module holds the standard drive at port 0 and its Ethernet adapter at port 5, a multi-drive module only its
  // communication module at port 5.
  CDriveInterface& NewModuleInProject(LONG productType) {
    CDriveInterface& model = ModelInProject(21, productType);
    drive_->newInProject = true;
    EXPECT_EQ(model.CreateNewModule(), 1);
    EXPECT_EQ(model.m_bModelLoaded, 1);
    EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
    drive_->Commit();
    drive_->newInProject = false;
    return model;
  }
  // The project written to its file and read back, Drive1's model bound to it and opened.
  CDriveInterface& SavedAndReopened(CDriveInterface& model) {
    EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
    drive_->Commit();
    const std::string file = host::WriteProjectXml(*project_);
    model_.reset();
    project_->Close();
    project_ = std::make_unique<host::Project>();
    std::string error;
    EXPECT_TRUE(host::ReadProjectXml(*project_, file, &error)) << error;
    drive_ = project_->FindByName(u"Drive1");
    EXPECT_NE(drive_, nullptr);
    CComPtr<IModule> module;
    EXPECT_EQ(drive_->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module)), S_OK);
    model_ = std::make_unique<CDriveInterface>();
    EXPECT_EQ(model_->SetIModule(module), 1);
    EXPECT_EQ(model_->OpenModuleModelV20(), 1);
    return *model_;
  }
  using PortTexts = std::map<int, std::pair<std::string, std::string>>;
  // Each port a name and a description of its own, as a user types them.
  static PortTexts NameThePorts(CDriveInterface& model, const std::vector<int>& ports) {
    PortTexts texts;
    for (int port : ports) {
      const std::string number = std::to_string(port);
      texts[port] = {"Line 3 drive " + number, "north conveyor " + number};
      model.SetPortName(kTreeWorking, port, CString(kpl::Utf16FromUtf8(texts[port].first).c_str()));
      model.SetPortDescription(kTreeWorking, port, CString(kpl::Utf16FromUtf8(texts[port].second).c_str()));
    }
    return texts;
  }
  // The texts as named, in the project saved and opened again; then a new project for the next case.
  void ExpectTheTextsAfterReopenAndStartAfresh(CDriveInterface& model, const PortTexts& texts) {
    CDriveInterface& reopened = SavedAndReopened(model);
    for (const auto& [port, expected] : texts)
      EXPECT_EQ(Texts(reopened, port), expected) << "port " << port << " reopened";
    model_.reset();
    project_->Close();
    project_ = std::make_unique<host::Project>();
    drive_.Release();
  }
  static std::pair<std::string, std::string> Texts(CDriveInterface& model, int port) {
    CString name;
    CString description;
    model.GetPortName(kTreeWorking, port, name);
    model.GetPortDescription(kTreeWorking, port, description);
    return {Utf8(name), Utf8(description)};
  }
};

}  // namespace model_test
