// What a save of a drive project keeps of what its file holds: the settings an import file gives the drive's
// peripherals for automatic device configuration, and the stored version of the plug-in that first stored the
// drive, each saved by drivehost in a process of its own.
#include <regex>
#include <string>

#include "drivehost_fixture.h"

namespace {

// Add Peripheral from the drive item's pop-up menu, the drive database server answering with a human interface
// module for port 3.
constexpr char kHumanInterfaceModuleAtPort3[] =
    "ddb-answer UI-10 \"<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>0"
    "</FamilyCode><ConfigCode>19</ConfigCode></DeviceIdentity></Devices>\" 3\n"
    "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32000 }\n";

class DriveHostImportSaveTest : public host::testing::DriveHostFixture {
 protected:
  // p.xml: Drive1 (type 123, code 276) with its adapter at port 5 (UId 2) and a human interface module added at
  // port 3 from the drive page (UId 3).
  void PrepareDriveWithPeripheral() {
    Prepare("import_save_peripheral", [this] {
      Write("him.txt", kHumanInterfaceModuleAtPort3);
      for (const char* command :
           {"register", "new p.xml", "add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define",
            "page p.xml Drive1 --page drive --ui him.txt"}) {
        std::string out;
        ASSERT_EQ(Run(command, &out), 0) << command << "\n" << out;
      }
    });
  }

  // The ADC element of the module of UId `uid` ("" when it has none).
  static std::string AdcOf(const std::string& text, int uid) {
    const size_t module = text.find("<Module UId=\"" + std::to_string(uid) + "\"");
    if (module == std::string::npos) return "";
    const size_t adc = text.find("<ADC ", module);
    if (adc == std::string::npos) return "";
    return text.substr(adc, text.find("/>", adc) + 2 - adc);
  }
  static std::string Adc(int mode, int enabled, int shutdownParentOnFault) {
    return "<ADC Mode=\"" + std::to_string(mode) + "\" Enabled=\"" + std::to_string(enabled) +
           "\" ShutdownParentOnFault=\"" + std::to_string(shutdownParentOnFault) + "\"/>";
  }
  // Saves `name` twice, each time in a process of its own: the bytes of the first save; the second writes the
  // same.
  std::string SavedTwice(const std::string& name) {
    std::string out;
    EXPECT_EQ(Run("save " + name, &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] save: " + name)) << out;
    const std::string first = ReadFile(name);
    EXPECT_EQ(Run("save " + name, &out), 0) << out;
    EXPECT_EQ(ReadFile(name), first) << "the second save\n" << out;
    return first;
  }
};

// An import file's settings for a peripheral of the drive are what its save keeps: the drive can do automatic
// device configuration, so the peripheral the file names gets the file's enables (its mode stays what the drive
// can do), and a peripheral the file does not name keeps its own. The connection's interval the file gives is
// taken too, and nothing is left pending.
TEST_F(DriveHostImportSaveTest, AnImportFilesPeripheralSettingsAreKept) {
  struct Case {
    const char* what;
    std::string adapterStored;  // the adapter's (UId 2) ADC in the file
    std::string pending;        // the drive's PendingImport content
    std::string peripheral;     // UId 3's ADC after the save
    std::string adapter;        // UId 2's ADC after the save
    std::string rpi;            // the drive's connection's interval after the save
  } cases[] = {
      {"the peripheral's enables and a new interval", Adc(1, 0, 0),
       "<Connection Index=\"0\" RPI=\"40000\"/><ChildADC UId=\"3\" Mode=\"1\" Enabled=\"1\" ShutdownParentOnFault=\"1\"/>",
       Adc(1, 1, 1), Adc(1, 0, 0), "40000"},
      {"the stored values again", Adc(1, 0, 0),
       "<ChildADC UId=\"3\" Mode=\"1\" Enabled=\"0\" ShutdownParentOnFault=\"0\"/>", Adc(1, 0, 0), Adc(1, 0, 0), "20000"},
      {"the adapter the file does not name keeps its enables", Adc(1, 1, 1),
       "<ChildADC UId=\"3\" Mode=\"1\" Enabled=\"1\" ShutdownParentOnFault=\"0\"/>", Adc(1, 1, 0), Adc(1, 1, 1),
       "20000"},
      {"a mode the drive does not have", Adc(1, 0, 0),
       "<ChildADC UId=\"3\" Mode=\"0\" Enabled=\"1\" ShutdownParentOnFault=\"1\"/>", Adc(1, 1, 1), Adc(1, 0, 0), "20000"},
  };
  PrepareDriveWithPeripheral();
  const std::string base = ReadFile("p.xml");
  ASSERT_EQ(AdcOf(base, 3), Adc(1, 0, 0)) << base;
  ASSERT_EQ(AdcOf(base, 2), Adc(1, 0, 0)) << base;
  ASSERT_TRUE(Has(base, "RPI=\"20000\"")) << base;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string stored = base;
    const size_t adapter = stored.find("<ADC ", stored.find("<Module UId=\"2\""));
    stored.replace(adapter, Adc(1, 0, 0).size(), c.adapterStored);
    const std::string importFile = stored;
    Replace(stored, "NextUId=\"4\"", "NextUId=\"4\" Import=\"1\"");
    Replace(stored, "</Children>", "</Children><PendingImport>" + c.pending + "</PendingImport>");
    Write("imp.xml", stored);
    const std::string saved = SavedTwice("imp.xml");
    EXPECT_EQ(AdcOf(saved, 3), c.peripheral) << saved;
    EXPECT_EQ(AdcOf(saved, 2), c.adapter) << saved;
    EXPECT_TRUE(Has(saved, "RPI=\"" + c.rpi + "\"")) << saved;
    EXPECT_FALSE(Has(saved, "PendingImport")) << saved;
    // The drive's own settings are the file's.
    EXPECT_EQ(AdcOf(saved, 1), Adc(1, 0, 0)) << saved;
    // The file asked for what it held: its save is the project it was made from, still an import file.
    if (c.peripheral == Adc(1, 0, 0)) {
      std::string expected = importFile;
      Replace(expected, "NextUId=\"4\"", "NextUId=\"4\" Import=\"1\"");
      EXPECT_TRUE(saved == expected) << saved;
    }
  }
}

// The version of the plug-in that first stored a drive is written back as the file holds it: an open and a save
// write the same bytes whatever its digits, blanks or range.
TEST_F(DriveHostImportSaveTest, AStoredPluginVersionIsSavedAsTheFileHoldsIt) {
  PrepareDriveWithPeripheral();
  const std::string base = ReadFile("p.xml");
  const std::regex stored("<KPLVersion>[^<]*</KPLVersion>");
  ASSERT_TRUE(std::regex_search(base, stored)) << base;
  for (const char* version : {"0000000", "4011002010", "40110020123", " 7", "12345678901", "-3"}) {
    SCOPED_TRACE(version);
    const std::string text =
        std::regex_replace(base, stored, std::string("<KPLVersion>") + version + "</KPLVersion>",
                           std::regex_constants::format_first_only);
    Write("kv.xml", text);
    const std::string saved = SavedTwice("kv.xml");
    std::smatch kept;
    ASSERT_TRUE(std::regex_search(saved, kept, stored));
    EXPECT_EQ(kept.str(), std::string("<KPLVersion>") + version + "</KPLVersion>");
    EXPECT_TRUE(saved == text) << "the file changed elsewhere too";
  }
}

}  // namespace
