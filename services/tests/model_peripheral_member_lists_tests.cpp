// Member lists from module-type files: the peripherals' members of the connection walked down from the highest
// port with a device, one port's member pieces, the product codes the files declare, and the type definition
// choices of family 9 (a string id is compared as a value, so a quote in it is just a character).
#include <filesystem>
#include <fstream>

#include "drive_config_fixture.h"

namespace {

using model_test::Utf8;

// WriteFile stores the folder under this key in HKEY_LOCAL_MACHINE; the tests depend on the value
// it sets there.
constexpr char16_t kModelPeripheralMemberListsDrivesKey[] = u"SOFTWARE\\Corvane Software\\DrivesKPL";

class PeripheralMemberListTest : public model_test::DriveConfigFixture {
 protected:
  // "VeskPath" names the folder "C:\Vesk" of the test's root, where the files are written.
  void WriteFile(const std::string& name, const std::string& text) {
    // The ASSERT checks return from this function alone, so after a registry failure the calling
    // test is marked failed but still runs on without its file.
    HKEY key = nullptr;
    const std::u16string folder = u"C:\\Vesk";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kModelPeripheralMemberListsDrivesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The byte count of a REG_SZ value includes the terminating null: 7 characters plus 1, times 2
    // bytes, gives 16 here.
    ASSERT_EQ(RegSetValueExW(key, u"VeskPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const auto path = std::filesystem::path(root_.path()) / "C" / "Vesk";
    std::filesystem::create_directories(path);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // model looks for it. A file of the same name is replaced.
    std::ofstream(path / name, std::ios::binary) << text;
  }
  // Uses EXPECT because ASSERT needs a void function. If the server creates nothing, the 0
  // returned means "no device" when it is put at a port.
  LONG NewDrive(CDriveInterface& model, LONG family, LONG config, LONG major, LONG minor) {
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, family, config, 0, major, minor, &si),
              S_OK);
    return si;
  }
};

// The members expected of a port whose device has no type file. An ioType of 1 gives the input
// pair, any other value the output pair: Defaults(2, 1) holds Drive_2_DriveStatus and
// Drive_2_OutputFreq. The tests compare whole strings, so spacing and attribute order matter.
std::string Defaults(int port, int ioType) {
  const std::string p = std::to_string(port);
  return ioType == 1 ? "<Member Name=\"Drive_" + p + "_DriveStatus\" DataType=\"INT\" Radix=\"Binary\" />"
                       "<Member Name=\"Drive_" + p + "_OutputFreq\" DataType=\"INT\" Radix=\"Decimal\" />"
                     : "<Member Name=\"Drive_" + p + "_LogicCommand\" DataType=\"INT\" Radix=\"Binary\" />"
                       "<Member Name=\"Drive_" + p + "_FreqCommand\" DataType=\"INT\" Radix=\"Decimal\" />";
}

constexpr char kPad[] = "<Member Name=\"pad\" DataType=\"DINT\" Hidden=\"1\" />";
// A file for family 144 whose connection names no data type: its devices give no member text.
constexpr char kEmptyFamily144File[] =
    "<KPLModuleTypes><ModuleType><ProductCode>144</ProductCode></ModuleType></KPLModuleTypes>";

// The one file written here declares family 144, so the family 20 drives fall back to the default
// members, while a family 144 drive yields empty text and ends the walk.
TEST_F(PeripheralMemberListTest, TheWalkStartsAtTheHighestDeviceAndEndsAtTheFirstEmptyText) {
  WriteFile("PS144.xml", kEmptyFamily144File);
  CDriveInterface& model = BoundModel();
  CString xml = u"untouched";
  EXPECT_EQ(model.GetPeripheralMembersXML(2, u"INT", xml), 1);
  EXPECT_EQ(Utf8(xml), "<Members>" + Defaults(0, 2) + "</Members>") << "the host alone";

  // Devices at ports 2 and 3, none at 4: ascending order, the pad member first in the input only.
  model.SetPortSchemaInstance(2, NewDrive(model, 20, 0, 3, 1), kTreeWorking);
  model.SetPortSchemaInstance(3, NewDrive(model, 20, 0, 3, 1), kTreeWorking);
  // Port 1 has no device, yet its pair is expected, because the walk passes through every port
  // below the highest device down to 0.
  ASSERT_EQ(model.GetPeripheralMembersXML(1, u"INT", xml), 1);
  EXPECT_EQ(Utf8(xml), std::string("<Members>") + kPad + Defaults(0, 1) + Defaults(1, 1) + Defaults(2, 1) +
                           Defaults(3, 1) + "</Members>");
  // The data type asked for is DINT, but the default members stay INT.
  ASSERT_EQ(model.GetPeripheralMembersXML(2, u"DINT", xml), 1);
  EXPECT_EQ(Utf8(xml), "<Members>" + Defaults(0, 2) + Defaults(1, 2) + Defaults(2, 2) + Defaults(3, 2) + "</Members>");

  // A device at port 4 and one at port 3 that gives no text: only port 4.
  model.SetPortSchemaInstance(4, NewDrive(model, 20, 0, 3, 1), kTreeWorking);
  // Port 3 now gives empty text, so the walk stops there. Ports 2, 1 and 0 are left out although
  // port 2 still has its drive.
  model.SetPortSchemaInstance(3, NewDrive(model, 144, 4, 3, 1), kTreeWorking);
  ASSERT_EQ(model.GetPeripheralMembersXML(2, u"INT", xml), 1);
  EXPECT_EQ(Utf8(xml), "<Members>" + Defaults(4, 2) + "</Members>");

  // The host gives no text and no peripheral is there: nothing.
  model.SetPortSchemaInstance(4, 0, kTreeWorking);
  model.SetPortSchemaInstance(3, 0, kTreeWorking);
  model.SetPortSchemaInstance(2, 0, kTreeWorking);
  model.SetPortSchemaInstance(0, NewDrive(model, 144, 4, 3, 1), kTreeWorking);
  model.m_nDeviceFamilyCode = 144;  // port 0 answers the module's own identity
  // The old text must be replaced by an empty string, without even the Members element, and the
  // call still reports 1.
  xml = u"untouched";
  ASSERT_EQ(model.GetPeripheralMembersXML(1, u"INT", xml), 1);
  EXPECT_EQ(Utf8(xml), "");
}

TEST_F(PeripheralMemberListTest, APortsPiecesAndTheProductCodes) {
  CDriveInterface& model = BoundModel();
  CString list = u"untouched";
  EXPECT_EQ(model.GetModuleTypeProductCodeList(list), 0) << "no files";
  // The same model returned 0 just before, so the files are looked up at the call and not when the
  // model is bound.
  WriteFile("PS1.xml",
            "<KPLModuleTypes><ModuleType><ProductCode>9</ProductCode></ModuleType>"
            "<ModuleType><ProductCode>12</ProductCode></ModuleType></KPLModuleTypes>");
  ASSERT_EQ(model.GetModuleTypeProductCodeList(list), 1);
  // Both module types of the one file are listed in file order, each code followed by a semicolon.
  EXPECT_EQ(Utf8(list), "9;12;");

  // The drive goes into the cache tree, unlike in the walk test; GetPortTypeMembersXML takes no
  // tree argument.
  model.SetPortSchemaInstance(2, NewDrive(model, 20, 0, 3, 1), kTreeCache);
  CString pieces[4];
  // Starting from -1 shows that the call sets the count itself.
  int count = -1;
  // The pieces are bare member names, first the input pair, then the output pair.
  ASSERT_EQ(model.GetPortTypeMembersXML(2, pieces[0], pieces[1], pieces[2], pieces[3], &count), 1);
  EXPECT_EQ(Utf8(pieces[0]), "Drive_2_DriveStatus");
  EXPECT_EQ(Utf8(pieces[1]), "Drive_2_OutputFreq");
  EXPECT_EQ(Utf8(pieces[2]), "Drive_2_LogicCommand");
  EXPECT_EQ(Utf8(pieces[3]), "Drive_2_FreqCommand");
  EXPECT_EQ(count, 20);

  WriteFile("PS144.xml", kEmptyFamily144File);
  // The strings and the count still hold the results of the successful call, so the failing one
  // has to clear them.
  model.SetPortSchemaInstance(2, NewDrive(model, 144, 4, 3, 1), kTreeCache);
  EXPECT_EQ(model.GetPortTypeMembersXML(2, pieces[0], pieces[1], pieces[2], pieces[3], &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(pieces[0].IsEmpty() && pieces[3].IsEmpty());
}

// Builds a family 9 file around the given Mode field and strings. The "Other" field in front has a
// valid choice that resolves to "Speed", so a reader that took every field would fail the "no Mode
// field" case.
std::string ChoiceFile(const std::string& choices, const std::string& strings) {
  return "<KPLModuleTypes><ModuleType><ProductCode>9</ProductCode></ModuleType><ModuleDefinition><Selections>"
         "<Field ID=\"Other\"><C ID=\"x\" StringID=\"s0\"/></Field>" +
         choices + "</Selections></ModuleDefinition><Strings>" + strings + "</Strings></KPLModuleTypes>";
}

TEST_F(PeripheralMemberListTest, TypeDefinitionChoicesOfFamily9) {
  // In s0 the German text comes first, so taking the first text instead of the one for locale 1033
  // would give "Geschwindigkeit". s2 has no 1033 text at all and makes its choice fail.
  const std::string strings =
      "<String ID=\"s0\"><Text LCID=\"1031\">Geschwindigkeit</Text><Text LCID=\"1033\">Speed</Text></String>"
      "<String ID=\"s1\"><Text LCID=\"1033\">Position</Text></String>"
      "<String ID=\"it's\"><Text LCID=\"1033\">Quoted</Text></String>"
      "<String ID=\"s2\"><Text LCID=\"1031\">Nur Deutsch</Text></String>";
  // Each expected entry is the text, a number counting up from 0, and FALSE, closed by "#". A
  // choice that fails gives result 0 but keeps the entries before it, as in "Speed;0;FALSE#". An
  // empty ID is accepted while a missing one fails; a file without a Mode field succeeds with an
  // empty list, while a Mode field without choices fails.
  struct Case {
    const char* name;
    int family;
    std::string file;  // empty: no file
    int result;
    const char* choices;
  } cases[] = {
      {"two choices", 9,
       ChoiceFile("<Field ID=\"Mode\"><C ID=\"a\" StringID=\"s0\"/><C ID=\"\" StringID=\"s1\"/></Field>", strings), 1,
       "Speed;0;FALSE#Position;1;FALSE#"},
      {"a quote in the string id", 9,
       ChoiceFile("<Field ID=\"Mode\"><C ID=\"a\" StringID=\"it's\"/></Field>", strings), 1, "Quoted;0;FALSE#"},
      {"no text in the locale", 9,
       ChoiceFile("<Field ID=\"Mode\"><C ID=\"a\" StringID=\"s0\"/><C ID=\"b\" StringID=\"s2\"/></Field>", strings),
       0, "Speed;0;FALSE#"},
      {"a choice without ID", 9,
       ChoiceFile("<Field ID=\"Mode\"><C ID=\"a\" StringID=\"s1\"/><C StringID=\"s0\"/></Field>", strings), 0,
       "Position;0;FALSE#"},
      {"a Mode field without choices", 9, ChoiceFile("<Field ID=\"Mode\"/>", strings), 0, ""},
      {"no Mode field", 9, ChoiceFile("", strings), 1, ""},
      {"no file of family 9", 9, "", 0, ""},
      {"another family", 12, ChoiceFile("<Field ID=\"Mode\"><C ID=\"a\" StringID=\"s0\"/></Field>", strings), 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Vesk";
    // Without this, the PS9.xml of the previous case would still be found in the "no file of
    // family 9" case. WriteFile creates the folder again when it is needed.
    std::filesystem::remove_all(folder);
    if (!c.file.empty()) WriteFile("PS9.xml", c.file);
    CDriveInterface& model = BoundModel();
    // This is the LCID that picks the Text element of each string, so it must match the 1033
    // entries above.
    model.m_nLocale = 1033;
    // Cases that expect an empty list, failing or not, also prove that the old text is cleared.
    CString choices = u"untouched";
    EXPECT_EQ(model.GetTypeDefinitionChoiceList(c.family, choices), c.result);
    EXPECT_EQ(Utf8(choices), c.choices);
  }
}

}  // namespace
