// The host's two type libraries describe the dual interfaces the deliverables implement or call by dispatch
// exactly as their dispatch tables do, and the event interfaces with the parameters the host fires.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/Host.h"
#include "kpl/atl.h"

namespace {

// Loads type library descriptions from text files in the host's resource folder and holds them
// against the C++ side. One test compares whole dispatch tables, interface by interface; the other
// looks up single events by dispatch id and checks the number and type of their parameters. This
// loader reports a failure without stopping the test and may then return null, so each caller
// asserts the pointer before using it.
CComPtr<ITypeLib> LoadLibraryText(const char* file) {
  std::ifstream in(std::string(HOST_RESOURCE_DIR) + "/" + file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  CComPtr<ITypeLib> library;
  EXPECT_EQ(kpl::com::LoadTypeLibFromText(text.str(), &library), S_OK) << file;
  return library;
}

// A fatal failure in here leaves only this helper, so one missing interface does not keep the
// others from being compared. The differences text says where a table departs from its
// description.
template <class Interface>
void ExpectTableMatches(ITypeLib* library) {
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(library->GetTypeInfoOfGuid(KPL_UUIDOF(Interface), &info), S_OK);
  std::string differences;
  EXPECT_TRUE(kpl::com::CheckDispatchTable(info, kpl::com::DispatchTableOf<Interface>::Get(), &differences))
      << differences;
}

TEST(HostTypeLibraries, DispatchTablesAgreeWithTheDescriptions) {
  CComPtr<ITypeLib> host = LoadLibraryText("host.tlb");
  ASSERT_NE(host, nullptr);
  ExpectTableMatches<IExtensionComponent2>(host);
  ExpectTableMatches<IExtensionComponent3>(host);
  ExpectTableMatches<IExtensionComponent4>(host);
  ExpectTableMatches<IExtensionComponent5>(host);
  ExpectTableMatches<IStringServer>(host);
  ExpectTableMatches<IPromptServer>(host);
  // IValidate is described in the second library, so it is looked up there and not in host.tlb.
  CComPtr<ITypeLib> services = LoadLibraryText("module_services.tlb");
  ASSERT_NE(services, nullptr);
  ExpectTableMatches<IValidate>(services);
}

TEST(HostTypeLibraries, EventInterfacesTakeTheirArgumentsAsLongs) {
  CComPtr<ITypeLib> host = LoadLibraryText("host.tlb");
  ASSERT_NE(host, nullptr);
  struct Case {
    IID diid;
    DISPID dispid;
    SHORT params;
  };
  const Case cases[] = {
      {DIID_DPSModuleExtensionEvents, host::events::kPreInit, 1},
      {DIID_DPSModuleExtensionEvents, host::events::kAcquireTypeDefinition, 0},
      {DIID_DPSModuleExtensionEvents, host::events::kNewConnection, 1},
      {DIID_DPSModuleExtensionEvents, host::events::kComponentChanged, 1},
      {DIID_DPSCompositeModuleEvents, host::events::kChildComponentChanged, 2},
      {DIID_DPSConnectionExtensionEvents, host::events::kOutputTagInit, 2},
      {DIID_DPSModuleUIEvents, host::events::kUITessarStateChanged, 1},
  };
  for (const Case& c : cases) {
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(host->GetTypeInfoOfGuid(c.diid, &info), S_OK);
    UINT index = 0;
    FUNCDESC* found = nullptr;
    // The loop needs no function count: GetFuncDesc fails once the index is past the last
    // function, and found then stays null.
    for (;; ++index) {
      FUNCDESC* desc = nullptr;
      if (FAILED(info->GetFuncDesc(index, &desc))) break;
      if (desc->memid == c.dispid) {
        // The matching descriptor leaves the loop unreleased because the checks below read it; the
        // others are released at once.
        found = desc;
        break;
      }
      info->ReleaseFuncDesc(desc);
    }
    ASSERT_NE(found, nullptr) << c.dispid;
    EXPECT_EQ(found->cParams, c.params) << c.dispid;
    // For an event without parameters the loop does not run, so the parameter array is not
    // touched.
    for (SHORT i = 0; i < found->cParams; ++i) EXPECT_EQ(found->lprgelemdescParam[i].tdesc.vt, VT_I4);
    info->ReleaseFuncDesc(found);
  }
}

}  // namespace
