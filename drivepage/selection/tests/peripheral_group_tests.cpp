// The peripheral group dialog's set-up: the groups file located through the machine-wide key, read only and
// never created, with the value's length limit; the XML library check by the registered file name; the one
// configuration code request.
#include <string>

#include "SelectPeripheralDlgs.h"
#include "kpl/xml/classes.h"
#include "selection_fixture.h"

namespace selection_test {
namespace {

// Checks what the peripheral group dialog does while it is being constructed; DoModal is not
// called here. The tests prepare an in-memory registry, switch tracing on where messages matter,
// construct the dialog, and then read its properties, the trace and the recorded calls. The
// registry must be filled before construction, because the groups path and the XML library check
// are already settled when the constructor returns.
constexpr char16_t kDrivesKpl[] = u"Software\\Corvane Software\\DrivesKPL";
// COM keeps a server's library path in the unnamed value of this key, so the tests write it with a
// null value name.
constexpr char16_t kXmlClassKey[] = u"CLSID\\{88d969c0-f192-11d4-a65f-0040963251e5}\\InProcServer32";

class PeripheralGroups : public SelectionBed {
 protected:
  static void WriteText(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    // The size is in bytes and includes the terminator: 259 characters are stored as 260 units, or
    // 520 bytes.
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static bool KeyExists(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    // Opening, unlike RegCreateKeyExW, does not create a missing key, so the check cannot produce
    // what it looks for.
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
};

TEST_F(PeripheralGroups, TheGroupsFileIsLocatedThroughTheKeyReadOnly) {
  // With its terminator this fills exactly 260 characters. One character more is reported like a
  // missing value.
  const std::u16string longest(259, u'g');
  struct Case {
    const char* name;
    bool key;
    bool value;
    std::u16string folder;
    bool found;
    const char* traced;
  } cases[] = {
      {"no key", false, false, u"", false, "Registry Key could not be opened: Software\\Corvane Software\\DrivesKPL"},
      {"no value", true, false, u"", false, "ERROR: Registry Key has no value: PeripheralGroupsPath"},
      {"a folder", true, true, u"C:\\Groups", true, "PeripheralGroupsXML Path: C:\\Groups\\PeripheralGroups.xml"},
      {"259 characters", true, true, longest, true, "DrivesKPL Path: ggg"},
      {"260 characters", true, true, longest + u"g", false, "ERROR: Registry Key has no value: PeripheralGroupsPath"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kpl::test::useInMemoryRegistry();
    if (c.key) {
      // The key is made apart from the value because WriteText would create both, and the "no
      // value" row needs a key that is empty.
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDrivesKpl, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(key);
    }
    if (c.value) WriteText(HKEY_LOCAL_MACHINE, kDrivesKpl, u"PeripheralGroupsPath", c.folder);
    TraceOn();
    CSelectPeripheralDlg dialog(Page(), &model_, schemaManager_, dbManager_);
    const std::string trace = TraceText();
    EXPECT_EQ(!dialog.PeripheralGroupsPath().IsEmpty(), c.found);
    // The folder is stored without the file name, which the dialog appends after a backslash.
    if (c.found) { EXPECT_EQ(dialog.PeripheralGroupsPath(), CString((c.folder + u"\\PeripheralGroups.xml").c_str())); }
    EXPECT_NE(trace.find(c.traced), std::string::npos) << trace;
    EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, kDrivesKpl), c.key);  // never created
  }
}

TEST_F(PeripheralGroups, TheXmlLibraryCheckReadsTheRegisteredFileName) {
  // Version 3 is too old, while 4 and 6 pass. A name without the "msxml" prefix, or without a
  // number after it, counts as not installed, as does a missing entry.
  struct Case {
    const char16_t* server;  // nullptr: no entry
    bool installed;
  } cases[] = {{u"C:\\Windows\\System32\\msxml4.dll", true}, {u"C:\\Windows\\System32\\msxml3.dll", false},
               {u"C:\\Windows\\System32\\msxml6.dll", true}, {u"C:\\Windows\\System32\\xml4.dll", false},
               {u"C:\\Windows\\System32\\msxmlX.dll", false}, {nullptr, false}};
  for (const Case& c : cases) {
    kpl::test::useInMemoryRegistry();
    if (c.server != nullptr) WriteText(HKEY_CLASSES_ROOT, kXmlClassKey, nullptr, c.server);
    TraceOn();
    CSelectPeripheralDlg dialog(Page(), &model_, schemaManager_, dbManager_);
    EXPECT_EQ(dialog.IsMsxml4Installed(), c.installed);
    // Comparing the two conditions checks both directions: the message must appear when the
    // library is missing and stay away when it is there.
    EXPECT_EQ(TraceText().find("Error: MSXML 4.0 is not installed.") != std::string::npos, !c.installed);
  }
  // What the platform's XML registration leaves behind reads as version 4.
  kpl::test::useInMemoryRegistry();
  ASSERT_EQ(kpl::xml::RegisterXmlClasses(), ERROR_SUCCESS);
  CSelectPeripheralDlg dialog(Page(), &model_, schemaManager_, dbManager_);
  EXPECT_TRUE(dialog.IsMsxml4Installed());
}

TEST_F(PeripheralGroups, TheCodeListIsAskedOnceAndNothingElse) {
  // Drops what the bed's set-up may have logged, so that the count of one belongs to the
  // constructor.
  control().ClearCalls();
  CSelectPeripheralDlg dialog(Page(), &model_, schemaManager_, dbManager_);
  const std::vector<drivedb::test::CallRecord> calls = control().Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, "GetConfigCodeList");
  EXPECT_EQ(calls[0].inputs, (std::vector<std::string>{"1", "0", "0", "0", "0", "0"}));
  // The drive model must not be asked for anything during construction.
  EXPECT_TRUE(model_.Calls().empty());
}

}  // namespace
}  // namespace selection_test
