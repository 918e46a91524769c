// A drive model bound to Drive1 of the host stand-in's project, for the tests of the module's stored
// properties: the project's version chosen first (it picks the layout), the stored texts of a host module read
// and written directly, the host calls counted, and the standard drive put at port 0 of the working tree.
#pragma once
#include <map>
#include <string>

#include "ProjectFile.h"
#include "host_bound_model_fixture.h"
#include "kpl/base/utf.h"

namespace model_test {

class StoredModuleTest : public HostBoundModelTest {
 protected:
  // The model bound to Drive1 of a project of that major version.
  CDriveInterface& ModelInProject(LONG version, LONG productType = 123) {
    project_->version = version;
    return HostBoundModel(productType);
  }

  // The working tree's drive: the standard drive (family 20, config 0, revision 3.1) at port 0.
  LONG PutStandardDrive(CDriveInterface& model) {
    const LONG host = NewStandardDrive(model);
    model.SetPortSchemaInstance(0, host, kTreeWorking);
    return host;
  }

  // The project read back from its file (at another version when asked), and Drive1's model bound to it: a
  // second open of what the project stores.
  CDriveInterface& Reopen(const std::string& file, LONG version = 0) {
    model_.reset();
    project_->Close();
    project_ = std::make_unique<host::Project>();
    std::string error;
    EXPECT_TRUE(host::ReadProjectXml(*project_, file, &error)) << error;
    if (version != 0) {
      project_->version = version;
      project_->converting = true;
    }
    drive_ = project_->FindByName(u"Drive1");
    EXPECT_NE(drive_, nullptr);
    CComPtr<IModule> module;
    EXPECT_EQ(drive_->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module)), S_OK);
    model_ = std::make_unique<CDriveInterface>();
    EXPECT_EQ(model_->SetIModule(module), 1);
    host::Runtime().log.Clear();
    return *model_;
  }

  // The stored texts of a holder's layer, by name.
  static std::map<std::string, std::string> Texts(const host::PropertyStore& store) {
    std::map<std::string, std::string> texts;
    for (const auto& [name, stored] : store) {
      const VARIANT& value = stored.value;
      texts[kpl::Utf8FromUtf16(name)] =
          value.vt == VT_BSTR && value.bstrVal != nullptr
              ? kpl::Utf8FromUtf16(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)))
              : std::string("<vt ") + std::to_string(value.vt) + ">";
    }
    return texts;
  }
  std::map<std::string, std::string> Working(host::Module* module = nullptr) {
    return Texts((module != nullptr ? module : drive_.p)->working.publicProperties);
  }
  std::map<std::string, std::string> Committed(host::Module* module = nullptr) {
    return Texts((module != nullptr ? module : drive_.p)->committed.publicProperties);
  }
  // A stored text put into the working layer directly, as a loaded project holds it.
  void Store(const std::u16string& name, const std::u16string& text, host::Module* module = nullptr) {
    (module != nullptr ? module : drive_.p)->working.publicProperties[name].value = CComVariant(text.c_str());
  }

  // The host calls of an IExtendedProperties method since the log was last cleared, whose arguments hold
  // `part` when it is given.
  static size_t PropertyCalls(const char* method, const std::string& part = "") {
    size_t calls = 0;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      if (record.iface == "IExtendedProperties" && record.method == method &&
          (part.empty() || record.args.find(part) != std::string::npos))
        ++calls;
    return calls;
  }
  // The methods of the IExtendedProperties calls in order, each with its first argument.
  static std::vector<std::string> PropertyCallList(const std::string& part) {
    std::vector<std::string> calls;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      if (record.iface == "IExtendedProperties" && record.args.find(part) != std::string::npos)
        calls.push_back(record.method);
    return calls;
  }
  static host::FaultRule HostFault(const char* iface, const char* method, const char* argument = "") {
    host::FaultRule rule;
    rule.iface = iface;
    rule.method = method;
    rule.argument = argument;
    return rule;
  }
};

}  // namespace model_test
