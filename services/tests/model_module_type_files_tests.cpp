// Module-type files: the folder the machine-wide key names (only read, never made), the product codes each
// file declares, the member text of a port's device with every name prefixed by the port's name, the member
// pieces of a data type, and the two port operations of the peripheral changes: whether a port is occupied
// and the default name of a multi-drive module's new drive.
#include <fstream>

#include "drive_config_fixture.h"
#include "model/ModuleTypeFiles.h"

namespace {

using model_test::Utf8;

// Written by SetVeskPath and probed by DrivesKeyExists, so the check that no key was made looks at
// the very key the model would read.
constexpr char16_t kDrivesKey[] = u"SOFTWARE\\Corvane Software\\DrivesKPL";

// Each test puts its files on the test's own disk root with WriteFile, points the registry value
// at a folder with SetVeskPath, and then asks the model through List or GetPortMembersXML. The
// order of the first two does not matter, but both must come before the model is asked.
class ModuleTypeFilesTest : public model_test::DriveConfigFixture {
 protected:
  // "VeskPath" under the machine-wide key (the key made by the test, as an installation leaves it).
  static void SetVeskPath(const std::u16string& folder) {
    HKEY key = nullptr;
    // Creating a key that exists just opens it, so a test may call this repeatedly to change the
    // folder. The ASSERT macros return from the function on failure, which is why this helper
    // returns void.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDrivesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and counts the terminating null, as REG_SZ requires: "C:\Vesk" has 7
    // characters, so (7 + 1) * 2 = 16 bytes.
    ASSERT_EQ(RegSetValueExW(key, u"VeskPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static bool DrivesKeyExists() {
    HKEY key = nullptr;
    // Opened, not created: a probe that used RegCreateKeyExW would make the key whose absence it
    // is meant to show.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // A file in the folder "C:\Vesk" of the test's root.
  void WriteFile(const std::string& name, const std::string& text) {
    // The drive letter is a plain directory under the root, so "C:\Vesk\PS1.xml" for the model is
    // "C/Vesk/PS1.xml" below root_.
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Vesk";
    std::filesystem::create_directories(folder);
    // Binary mode keeps the text byte for byte. The temporary stream is closed at the end of the
    // statement, so the file is complete before the model can read it.
    std::ofstream(folder / name, std::ios::binary) << text;
  }
  static std::string Text(const CString& text) { return Utf8(text); }
  // Joins the two parallel arrays the model fills: paths[i] is the file that declares codes[i].
  // The call must succeed even when there is nothing to list, so an empty result means no entries,
  // not a failed read.
  static std::vector<std::pair<std::string, int>> List(CDriveInterface& model) {
    CStringArray paths;
    CDWordArray codes;
    EXPECT_EQ(model.GetModuleTypeList(paths, codes), 1);
    std::vector<std::pair<std::string, int>> list;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) list.emplace_back(Utf8(paths[i]), static_cast<int>(codes[i]));
    return list;
  }
};

// Serves both the product-code and the member tests. Code 9 stands twice around the excluded
// 34048. The input tag offers two data types, so a selection is needed to pick one, while the
// output tag has a single one. "Spare" is hidden and must not show up among the members.
constexpr char kFamily9File[] =
    "<KPLModuleTypes><ModuleType><ProductCode>9</ProductCode></ModuleType>"
    "<ModuleType><ProductCode>34048</ProductCode></ModuleType><ModuleType><ProductCode>9</ProductCode></ModuleType>"
    "<Connection><InputTag><DataType Name=\"xV_In\"/><DataType Name=\"xP_In\"/></InputTag>"
    "<OutputTag><DataType Name=\"Out\"/></OutputTag></Connection>"
    "<DataType Name=\"xV_In\"><Members><Member Name=\"Velocity\" DataType=\"INT\"/></Members></DataType>"
    "<DataType Name=\"xP_In\"><Members><Member Name=\"Position\" DataType=\"DINT\"/>"
    "<Member Name=\"Spare\" Hidden=\"1\"/></Members></DataType>"
    "<DataType Name=\"Out\"><Members><Member Name=\"Command\" DataType=\"INT\"/></Members></DataType>"
    "</KPLModuleTypes>";

// With no files known, the member text falls back to a fixed pair for each direction: 1 asks for
// the input members, 2 for the output members. The port has no name of its own here, so the prefix
// is built from its number, "Drive_3".
TEST_F(ModuleTypeFilesTest, WithoutAFolderEveryPortHasTheDefaultMembersAndNoKeyIsMade) {
  CDriveInterface& model = BoundModel();
  model.SetPortSchemaInstance(3, NewStandardDrive(model), kTreeWorking);
  EXPECT_TRUE(List(model).empty());
  // Checked after List has looked for the folder, since it is that lookup which must not leave a
  // key behind.
  EXPECT_FALSE(DrivesKeyExists());
  CStringArray paths;
  CDWordArray codes;
  EXPECT_EQ(Text(model.GetPortMembersXML(3, paths, codes, 1, kTreeWorking)),
            "<Member Name=\"Drive_3_DriveStatus\" DataType=\"INT\" Radix=\"Binary\" />"
            "<Member Name=\"Drive_3_OutputFreq\" DataType=\"INT\" Radix=\"Decimal\" />");
  EXPECT_EQ(Text(model.GetPortMembersXML(3, paths, codes, 2, kTreeWorking)),
            "<Member Name=\"Drive_3_LogicCommand\" DataType=\"INT\" Radix=\"Binary\" />"
            "<Member Name=\"Drive_3_FreqCommand\" DataType=\"INT\" Radix=\"Decimal\" />");
  // A preset text shows that a failed lookup leaves the caller's string alone instead of emptying
  // it.
  CString folder = u"unchanged";
  EXPECT_EQ(model.GetVeskXmlPath(folder), 0);
  EXPECT_EQ(Text(folder), "unchanged");
}

TEST_F(ModuleTypeFilesTest, OnlyAnAbsoluteFoldersOwnFilesAreRead) {
  WriteFile("PS1.xml", kFamily9File);
  WriteFile("Other.xml", kFamily9File);  // not a module-type file's name
  // A directory whose name fits the pattern of a module-type file: matching by name is not enough,
  // the entry must also be a file.
  std::filesystem::create_directories(std::filesystem::path(root_.path()) / "C" / "Vesk" / "PSdir.xml");
  CDriveInterface& model = BoundModel();
  struct Case {
    const char16_t* folder;
    size_t entries;
  };
  // A trailing backslash must not be doubled in the listed path. A relative folder, one without a
  // drive and an empty one are all refused, though the files are there.
  const Case cases[] = {{u"C:\\Vesk", 1}, {u"C:\\Vesk\\", 1}, {u"Vesk", 0}, {u"\\Vesk", 0}, {u"", 0}};
  for (const Case& c : cases) {
    // One model serves all the rounds, so the folder has to be read from the registry at each
    // listing: a remembered "C:\Vesk" would still give an entry in the third round.
    SetVeskPath(c.folder);
    const auto list = List(model);
    ASSERT_EQ(list.size(), c.entries) << Utf8(CString(c.folder));
    if (c.entries == 1) {
      EXPECT_EQ(list[0].first, "C:\\Vesk\\PS1.xml");
      EXPECT_EQ(list[0].second, 9);  // 9, 34048, 9: once, the multi-drive adapter's code left out
    }
  }
}

TEST_F(ModuleTypeFilesTest, ProductCodesOfAFileOnceEachWithoutTheExcludedOnes) {
  struct Case {
    const char* what;
    const char* xml;
    bool read;
    std::vector<int> codes;
  };
  // With 34048 in the first case, the excluded codes are 34048, 35840, 11 and 1822. Element names
  // match in any letter case, so the lower-case "productcode" 12 still counts. A right root
  // without codes is a successful read of nothing, whereas a wrong root is a failure.
  const Case cases[] = {
      {"duplicates and excluded codes", kFamily9File, true, {9}},
      {"all four excluded",
       "<KPLModuleTypes><ModuleType><ProductCode>35840</ProductCode></ModuleType><ModuleType><ProductCode>11"
       "</ProductCode></ModuleType><ModuleType><ProductCode>1822</ProductCode></ModuleType>"
       "<moduletype><productcode>12</productcode></moduletype></KPLModuleTypes>",
       true, {12}},
      {"no code at all", "<kplmoduletypes/>", true, {}},
      {"another document", "<Modules><ModuleType><ProductCode>9</ProductCode></ModuleType></Modules>", false, {}},
      {"not XML", "<KPLModuleTypes><ModuleType>", false, {}},
  };
  for (const Case& c : cases) {
    // The 77 must be gone afterwards in every case, the refused documents included: the result
    // replaces what the caller's vector held and is not appended to it.
    std::vector<int> codes = {77};
    EXPECT_EQ(module_types::ReadProductCodes(module_types::LoadText(CString(kpl::Utf16FromUtf8(c.xml).c_str())), codes),
              c.read)
        << c.what;
    EXPECT_EQ(codes, c.codes) << c.what;
  }
}

TEST_F(ModuleTypeFilesTest, AFamily9DeviceTakesItsDataTypeByItsTagSelection) {
  WriteFile("PS9.xml", kFamily9File);
  SetVeskPath(u"C:\\Vesk");
  CDriveInterface& model = BoundModel();
  LONG drive = 0;
  // The third argument, 9, is the family, and it is what ties this device to the file's
  // ProductCode 9.
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 9, 0, 0, 1, 1, &drive), S_OK);
  model.SetPortSchemaInstance(2, drive, kTreeWorking);
  CStringArray paths;
  CDWordArray codes;
  ASSERT_EQ(model.GetModuleTypeList(paths, codes), 1);

  // Selection 1 (the database's default): the "P_" data type, its hidden member left out.
  EXPECT_EQ(Text(model.GetPortMembersXML(2, paths, codes, 1, kTreeWorking)),
            "<Member Name=\"Drive_2_Position\" DataType=\"DINT\"/>");
  // Parameter 122 holds the tag selection. With 0 the same port and the same file list give the
  // "V_" data type, so the member changes from Position to Velocity.
  ASSERT_EQ(model.m_pIQXDriveParameter->SetParameterValue(drive, 122, 0), S_OK);
  EXPECT_EQ(Text(model.GetPortMembersXML(2, paths, codes, 1, kTreeWorking)),
            "<Member Name=\"Drive_2_Velocity\" DataType=\"INT\"/>");
  // The port's own name is the prefix; the output's single data type needs no selection.
  model.SetPortName(kTreeWorking, 2, u"Left");
  EXPECT_EQ(Text(model.GetPortMembersXML(2, paths, codes, 2, kTreeWorking)),
            "<Member Name=\"Left_Command\" DataType=\"INT\"/>");
  // A port whose family no file describes has the default members; one whose selection cannot be read none.
  model.SetPortSchemaInstance(4, NewStandardDrive(model), kTreeWorking);
  EXPECT_NE(Text(model.GetPortMembersXML(4, paths, codes, 2, kTreeWorking)).find("\"Drive_4_LogicCommand\""),
            std::string::npos);
  // A failed read of the selection must give no members at all; falling back to the defaults or to
  // one of the two types would describe data the device may not send.
  control().AddFault({.operation = "GetParameterValue"});
  EXPECT_EQ(Text(model.GetPortMembersXML(2, paths, codes, 1, kTreeWorking)), "");
}

TEST_F(ModuleTypeFilesTest, MembersArePrefixedUnlessHidden) {
  struct Case {
    const char* member;
    const char* prefixed;
  };
  // A Hidden attribute drops the member unless its value is "0" or lower-case "false"; "False" and
  // an empty value hide it. Target is prefixed along with Name, so a bit still points at its
  // renamed member. Nested members are renamed too, except hidden ones, which stay in the text
  // under their old name. Attribute names match in any letter case.
  const Case cases[] = {
      {"<Member Name=\"Speed\"/>", "<Member Name=\"Drive_2_Speed\"/>"},
      {"<Member Name=\"Bit0\" Target=\"Status\"/>", "<Member Name=\"Drive_2_Bit0\" Target=\"Drive_2_Status\"/>"},
      {"<Member Name=\"Speed\" Hidden=\"1\"/>", ""},
      {"<Member Name=\"Speed\" Hidden=\"False\"/>", ""},
      {"<Member Name=\"Speed\" Hidden=\"\"/>", ""},
      {"<Member Name=\"Speed\" Hidden=\"0\"/>", "<Member Name=\"Drive_2_Speed\" Hidden=\"0\"/>"},
      {"<Member Name=\"Speed\" Hidden=\"false\"/>", "<Member Name=\"Drive_2_Speed\" Hidden=\"false\"/>"},
      {"<Member name=\"Status\"><Member NAME=\"Bit0\" target=\"Status\"/><Member Name=\"Bit1\" Hidden=\"1\"/>"
       "</Member>",
       "<Member name=\"Drive_2_Status\"><Member NAME=\"Drive_2_Bit0\" target=\"Drive_2_Status\"/>"
       "<Member Name=\"Bit1\" Hidden=\"1\"/></Member>"},
  };
  for (const Case& c : cases) {
    const IXMLDOMDocumentPtr document = module_types::LoadText(CString(kpl::Utf16FromUtf8(c.member).c_str()));
    ASSERT_NE(document, nullptr) << c.member;
    IXMLDOMElementPtr member;
    ASSERT_EQ(document->get_documentElement(&member), S_OK);
    // A model bound to no module is enough, as the prefixing works from the element and the prefix
    // passed in.
    CDriveInterface model;
    EXPECT_EQ(Text(model.PrefixMemberNames(member, u"Drive_2")), c.prefixed) << c.member;
  }
}

TEST_F(ModuleTypeFilesTest, TheBinaryAndTheOtherMemberOfADataType) {
  struct Case {
    const char* xml;
    int result;
    const char* binary;
    const char* other;
    int longest;
  };
  // Success needs both a binary and another member. In the first case RunningBit is neither,
  // because it has a Target, yet its 10 letters set the longest length. Without a binary member
  // the last other one stands, "B" after "A". A single member yields nothing, not even a length. A
  // member without radix or name, or a text node, fails the read, but what was gathered before it
  // stays, as "A" in the fourth case.
  const Case cases[] = {
      {"<DataType><Members><Member Name=\"Status\" Radix=\"binary\"/><Member Name=\"Speed\" Radix=\"Decimal\"/>"
       "<Member Name=\"RunningBit\" Target=\"Status\"/></Members></DataType>",
       1, "Status", "Speed", 10},
      {"<DataType><Members><Member Name=\"A\" Radix=\"Decimal\"/><Member Name=\"B\" Radix=\"Hex\"/></Members>"
       "</DataType>",
       0, "", "B", 1},
      {"<DataType><Members><Member Name=\"A\" Radix=\"Binary\"/></Members></DataType>", 0, "", "", 0},
      {"<DataType><Members><Member Name=\"A\" Radix=\"Binary\"/><Member Name=\"B\"/></Members></DataType>", 0, "A",
       "", 1},
      {"<DataType><Members><Member Radix=\"Binary\"/><Member Name=\"B\" Radix=\"Decimal\"/></Members></DataType>", 0,
       "", "", 0},
      {"<DataType><Members>text<Member Name=\"B\" Radix=\"Decimal\"/></Members></DataType>", 0, "", "", 0},
      {"<DataType/>", 0, "", "", 0},
  };
  for (const Case& c : cases) {
    const IXMLDOMDocumentPtr document = module_types::LoadText(CString(kpl::Utf16FromUtf8(c.xml).c_str()));
    ASSERT_NE(document, nullptr) << c.xml;
    IXMLDOMElementPtr element;
    ASSERT_EQ(document->get_documentElement(&element), S_OK);
    CDriveInterface model;
    // Values no case expects, to prove that all three outputs are written even when the result is
    // 0.
    CString binary = u"x";
    CString other = u"x";
    int longest = -1;
    EXPECT_EQ(model.GetIOPieces(element, binary, other, &longest), c.result) << c.xml;
    EXPECT_EQ(Text(binary), c.binary) << c.xml;
    EXPECT_EQ(Text(other), c.other) << c.xml;
    EXPECT_EQ(longest, c.longest) << c.xml;
  }
}

TEST_F(ModuleTypeFilesTest, APortIsOccupiedByItsInstanceOrOutsideTheEnglishCopiesByItsKeptKey) {
  CDriveInterface& model = BoundModel();
  // Port 2 gets a kept key but no instance, port 3 an instance in the English copy, so each of the
  // two grounds for being occupied is tested alone.
  model.SetPortDefinition(kKindStoredCache, 2, u"key");
  model.SetPortSchemaInstance(3, NewStandardDrive(model), kTreeEnglishCache);
  struct Case {
    int tree, port, result, occupied;
  };
  // The key at port 2 occupies it in the cache tree but not in the English copy or the working
  // tree. The online tree here and port 15, beyond the top port 14, are refused with result 0.
  const Case cases[] = {{kTreeCache, 2, 1, 1}, {kTreeEnglishCache, 2, 1, 0}, {kTreeEnglishCache, 3, 1, 1},
                        {kTreeWorking, 2, 1, 0}, {kTreeOnline, 2, 0, 0},       {kTreeCache, 15, 0, 0}};
  for (const Case& c : cases) {
    // Starting from 7 shows that a refused call still writes 0 to the flag.
    int occupied = 7;
    EXPECT_EQ(model.IsPortOccupied(c.tree, c.port, &occupied), c.result) << c.tree << "/" << c.port;
    EXPECT_EQ(occupied, c.occupied) << c.tree << "/" << c.port;
  }
}

TEST_F(ModuleTypeFilesTest, AMultiDriveModuleNamesANewDriveWithTheFirstFreeLetter) {
  CDriveInterface& model = BoundModel();
  LONG drive = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 9, 0, 0, 1, 1, &drive), S_OK);
  model.SetPortSchemaInstance(3, drive, kTreeWorking);
  // A and C are taken under the prefix "VKM2_", so B is the first free letter; the B of "VK4_B"
  // does not count against it.
  model.SetPortName(kTreeWorking, 1, u"VKM2_A");
  model.SetPortName(kTreeWorking, 2, u"VKM2_C");
  model.SetPortName(kTreeWorking, 4, u"VK4_B");  // another prefix
  model.SetPortName(kTreeWorking, 3, u"old");

  EXPECT_EQ(model.AssignDefaultPortName(kTreeWorking, 3), 1);  // not a multi-drive module: unchanged
  CString name;
  model.GetPortName(kTreeWorking, 3, name);
  EXPECT_EQ(Text(name), "old");

  // These two fields turn the model into a multi-drive module whose communication module sits at
  // port 5; the same call that left "old" alone now assigns a name.
  model.m_bUsesConnectedCommModule = 1;
  model.m_nConnectedCommModulePort = 5;
  EXPECT_EQ(model.AssignDefaultPortName(kTreeWorking, 3), 1);
  model.GetPortName(kTreeWorking, 3, name);
  EXPECT_EQ(Text(name), "VKM2_B");

  // The index port - 6 gives B to port 6, D to port 7 and E to port 8. With A and C from before,
  // the letters A to E are used up, and the call still succeeds but leaves the bare prefix.
  for (int port : {6, 7, 8}) model.SetPortName(kTreeWorking, port, CString(u"VKM2_") + CString(u"BDE"[port - 6]));
  EXPECT_EQ(model.AssignDefaultPortName(kTreeWorking, 3), 1);
  model.GetPortName(kTreeWorking, 3, name);
  EXPECT_EQ(Text(name), "VKM2_");  // all five letters taken

  // The connected communication module's port keeps its name.
  model.SetPortSchemaInstance(5, drive, kTreeWorking);
  model.SetPortName(kTreeWorking, 5, u"Adapter");
  EXPECT_EQ(model.AssignDefaultPortName(kTreeWorking, 5), 1);
  model.GetPortName(kTreeWorking, 5, name);
  EXPECT_EQ(Text(name), "Adapter");
}

}  // namespace
