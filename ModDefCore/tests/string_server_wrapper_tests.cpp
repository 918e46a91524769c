// The string server wrapper over the host's string servers, created by class id as the plug-in creates them.
#include "ModDefCore/StringServerWrapper.h"
#include "PVComponents/ResourceDllManager.h"
#include "host/PromptServer.h"
#include "host_dialog_fixture.h"

namespace moddef_test {
namespace {

using StringServerWrapperTest = HostDialogTest;

// Asks the wrapper's current server for its locale through ILocaleSettings. Without a server, or
// when the server lacks that interface, the answer is 0, so callers compare with a nonzero locale
// id.
LONG ServerLocale(const CStringServerWrapper& wrapper) {
  CComQIPtr<ILocaleSettings> locale(wrapper.GetStringServer());
  LONG value = 0;
  if (locale != nullptr) locale->get_LocaleID(&value);
  return value;
}

TEST_F(StringServerWrapperTest, TextsComeFromTheServerOfTheClassId) {
  CStringServerWrapper wrapper;
  EXPECT_EQ(wrapper.GetString(3), CString()) << "no server yet";
  ASSERT_EQ(wrapper.CreateInstance(CLSID_MessageBoxStrings, nullptr), S_OK);
  EXPECT_EQ(wrapper.GetString(3), CString(u"&Yes"));
  EXPECT_EQ(wrapper.SetShowAccelerators(FALSE), S_OK);
  // The switch acts on the server already in place: id 3 loses its "&" without a new
  // CreateInstance.
  EXPECT_EQ(wrapper.GetString(3), CString(u"Yes"));
  EXPECT_EQ(wrapper.GetString(999), CString()) << "an id the server does not know";

  CStringServerWrapper copy(wrapper);
  EXPECT_EQ(copy.GetStringServer(), wrapper.GetStringServer()) << "a copy shares the server";
  // The copy is made before this replacement, and with accelerators already off, so it must go on
  // reading the message box texts, without "&".
  ASSERT_EQ(wrapper.CreateInstance(CLSID_KeyingStrings, nullptr), S_OK);
  EXPECT_EQ(wrapper.GetString(2), CString(u"Compatible Module"));
  EXPECT_EQ(copy.GetString(4), CString(u"No")) << "the copy keeps the first server";
}

TEST_F(StringServerWrapperTest, AFailedCreationLeavesNoServer) {
  struct Case {
    const char* name;
    CLSID clsid;
    HRESULT hr;
  };
  // The rows fail at different stages: the first id has no class to create, the second names a
  // class whose object does not offer the string interface.
  const Case cases[] = {
      {"class not registered", kpl::com::GuidLiteral("{3C1D2E4F-0000-4000-8000-00000000AB01}"), REGDB_E_CLASSNOTREG},
      {"no string interface", CLSID_PromptServer, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStringServerWrapper wrapper;
    // A working server comes first; otherwise HasServer would be false below even if a failed
    // creation kept the old one.
    ASSERT_EQ(wrapper.CreateInstance(CLSID_MessageBoxStrings, nullptr), S_OK);
    EXPECT_EQ(wrapper.CreateInstance(c.clsid, nullptr), c.hr);
    EXPECT_FALSE(wrapper.HasServer()) << "the earlier server is let go too";
    EXPECT_EQ(wrapper.GetString(1), CString());
    // GetString hides a missing server behind an empty text, while this call reports it as an
    // error.
    EXPECT_EQ(wrapper.SetShowAccelerators(TRUE), E_POINTER);
  }
}

TEST_F(StringServerWrapperTest, TheServerGetsTheGivenLocaleOrTheResourceLibrarys) {
  CStringServerWrapper wrapper;
  // Differs from the 1033 fallback below, so a server that ignored the given locale would be
  // noticed.
  const LCID german = 1031;
  ASSERT_EQ(wrapper.CreateInstance(CLSID_ModuleDefinitionStrings, &german), S_OK);
  EXPECT_EQ(ServerLocale(wrapper), 1031);
  // The same wrapper is used again, so 1031 must not carry over when no locale is passed.
  ASSERT_EQ(wrapper.CreateInstance(CLSID_ModuleDefinitionStrings, nullptr), S_OK);
  const CResourceDllManager* resources = CResourceDllManager::GetInstance();
  // An absent manager and an m_lcid of 0 both lead to 1033.
  const LCID expected = resources != nullptr && resources->m_lcid != 0 ? resources->m_lcid : 1033;
  EXPECT_EQ(ServerLocale(wrapper), static_cast<LONG>(expected));
}

TEST_F(StringServerWrapperTest, TheProcessWideWrapperIsMadeOnceAndItsServerCanBeReplaced) {
  const auto first = CSingletonStringServerWrapper::GetInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CSingletonStringServerWrapper::GetInstance(), first);
  EXPECT_EQ(first->GetString(1), CString()) << "without a server until somebody creates one";
  CStringServerWrapper buttons;
  ASSERT_EQ(buttons.CreateInstance(CLSID_MessageBoxStrings, nullptr), S_OK);
  first->SetStringServer(buttons.GetStringServer());
  buttons.SetStringServer(nullptr);
  EXPECT_EQ(first->GetString(2), CString(u"Cancel")) << "the wrapper holds a reference of its own";
  // The wrapper outlives this test, and the check for an empty text above relies on finding it
  // without a server.
  first->SetStringServer(nullptr);
  EXPECT_FALSE(first->HasServer());
}

}  // namespace
}  // namespace moddef_test
