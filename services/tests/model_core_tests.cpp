// The drive model on its own: its defaults, the reading of the host module's CIP key, the host project version,
// the temporary tree names, the identity records and their revision word, the per-port texts and definitions,
// their copies between the trees, the reset and the error codes.
#include <gtest/gtest.h>

#include <string>

#include "PVComponents/DriveIdentity.h"
#include "TextScan.h"
#include "cstring_utf8.h"
#include "kpl/kpltest.h"
#include "model/DriveInterface.h"
#include "model/ModelTables.h"
#include "model_host_fakes.h"

namespace {

using model_test::Utf8;

// Fixture for the tests that need the fake host module or COM. The tests declared with plain TEST
// build their models without it, so they must stay within calls that need neither.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the outcome independent of the machine: SetIModule below is expected to stop at error
    // 101 because the drive database cannot be created from this registry.
    kpl::test::useInMemoryRegistry();  // no drive database server is registered
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  // The models are locals of the test bodies, so they are destroyed before this runs, while COM is
  // still initialised.
  void TearDown() override { CoUninitialize(); }

  // Each test gets its own fake with its default answers. The models keep only a plain pointer to
  // it, so it has to outlive them; as a fixture member it does.
  model_fakes::FakeDriveModule module;
};

// What a new model answers before anything was read or built: no error and no failed port, empty and unchanged
// trees without a communication module, the project's and the module's stored versions still to be asked of
// the host, and the language of the plug-in's resources.
TEST_F(ModelTest, ANewModelHasReadNothingAndBuiltNothing) {
  CDriveInterface model;
  EXPECT_EQ(model.GetLastErrorCode(), kModelOK);
  // The 7 is a marker: the call has to overwrite it with -1. Its return value of 1 means that the
  // question was answered, not that a port failed.
  int failedPort = 7;
  EXPECT_EQ(model.GetFailedPort(&failedPort), 1);
  EXPECT_EQ(failedPort, -1);
  for (int tree = kTreeWorking; tree <= kTreeEnglishCache; ++tree) {
    SCOPED_TRACE(tree);
    EXPECT_EQ(model.GetConnectedCommModulePort(tree), -1);
    EXPECT_EQ(model.IsModified(tree), 0);
    EXPECT_EQ(model.IsHostConfigChanged(tree), 0);
    EXPECT_EQ(model.GetHostSchemaInstance(tree), 0);
    for (int port = 0; port < kModelPortCount; ++port) {
      // Preset to a value that is not 0, so a call that left the variable alone would fail the
      // check.
      int occupied = 7;
      model.IsPortOccupied(tree, port, &occupied);
      EXPECT_EQ(occupied, 0) << port;
    }
  }
  // Nothing stored is taken for known: without a host to ask, the stored version is no version at all.
  int stored = 7;
  EXPECT_EQ(model.GetStoredTxqVersion(&stored), 0);
  EXPECT_EQ(stored, 0);
  // The project's version is asked of the host at its first use, once.
  model.m_pNotRefcountedIModule = module.Module();
  module.projectVersion = 21;
  EXPECT_EQ(module.versionQueries, 0);
  EXPECT_EQ(model.IsConfigScriptSupported(), 1);
  // The second call has to come from the stored version; together the two calls may raise the
  // query count only from 0 to 1.
  EXPECT_EQ(model.IsConfigScriptSupported(), 1);
  EXPECT_EQ(module.versionQueries, 1);
  // The language follows the plug-in's resource locale, and the cache starts in the same language.
  EXPECT_EQ(model.GetDeviceLanguageCode(kTreeWorking, 0),
            drive_model::LanguageCodeFromLocale(static_cast<LCID>(model.m_nLocale)));
  EXPECT_EQ(model.GetDeviceLanguageCode(kTreeCache, 0), model.GetDeviceLanguageCode(kTreeWorking, 0));
}

// A locale without an entry, such as 3082 or 1049, gives language 0, the same answer as 1033, so
// callers cannot tell an unknown locale from that one. The codes are not contiguous: 7 is followed
// by 10.
TEST(ModelTables, LocaleToLanguage) {
  const std::pair<LCID, int> cases[] = {{1033, 0}, {1036, 1}, {1034, 2}, {1040, 3}, {1031, 4}, {1041, 5},
                                        {1046, 6}, {2052, 7}, {1042, 10}, {3082, 0}, {0, 0},  {1049, 0}};
  for (const auto& [locale, language] : cases) EXPECT_EQ(drive_model::LanguageCodeFromLocale(locale), language) << locale;
}

// The mapping keeps no order (625 gives 5, 829 gives 4), and a vendor that is not listed,
// including -1, gives brand 0 instead of an error.
TEST(ModelTables, VendorToBrand) {
  const std::pair<int, int> cases[] = {{1, 1}, {5, 2}, {625, 5}, {829, 4}, {0, 0}, {2, 0}, {-1, 0}};
  for (const auto& [vendor, brand] : cases) EXPECT_EQ(drive_model::BrandCodeFromVendorId(vendor), brand) << vendor;
}

// The adapter codes depend on the product type and, for some types, on whether the connected
// module is used: 127 gives configuration 132 without it and 133 with it, and 136 gives 139 and
// 140.
TEST(ModelTables, ProductTypeToCommunicationAdapter) {
  struct Case {
    int productType;
    int usesConnected;
    bool listed;
    int family;
    int config;
  };
  const Case cases[] = {{110, 0, true, 0, 3},     {120, 0, true, 0, 28},    {123, 0, true, 0, 32},
                        {127, 0, true, 0, 132},   {127, 1, true, 0, 133},   {128, 0, true, 0, 9},
                        {129, 0, true, 0, 26},    {136, 0, true, 0, 139},   {136, 1, true, 0, 140},
                        {140, 0, true, 160, 228}, {142, 0, true, 160, 225}, {143, 0, true, 160, 128},
                        {152, 0, true, 0, 43},    {113, 0, false, -1, -1},  {125, 0, false, -1, -1},
                        {0, 0, false, -1, -1}};
  for (const Case& c : cases) {
    // Set again for each row, so codes from the row before cannot pass for an answer. An unlisted
    // type has to end with both at -1.
    int family = -1;
    int config = -1;
    EXPECT_EQ(drive_model::CommAdapterFromProductType(c.productType, c.usesConnected, &family, &config), c.listed)
        << c.productType;
    EXPECT_EQ(family, c.family) << c.productType;
    EXPECT_EQ(config, c.config) << c.productType;
  }
}

// One read of the key fills the working and the English members alike. The brand and the adapter
// are derived: vendor 625 becomes brand 5, and product type 110 without a connected module becomes
// family 0, configuration 3.
TEST_F(ModelTest, CipKeyOfAStandardDrive) {
  module.vendorId = 625;
  CDriveInterface model;
  model.m_pNotRefcountedIModule = module.Module();
  ASSERT_EQ(model.GetCIPKeyDataFromIModule(), 1);
  EXPECT_EQ(model.m_nVendorID, 625);
  EXPECT_EQ(model.m_nDeviceBrandCode, 5);
  EXPECT_EQ(model.m_nEnglishDeviceBrandCode, 5);
  EXPECT_EQ(model.m_bUsesConnectedCommModule, 0);
  EXPECT_EQ(model.m_nDeviceFamilyCode, 20);
  EXPECT_EQ(model.m_nDeviceConfigCode, 1);
  EXPECT_EQ(model.m_nEnglishDeviceFamilyCode, 20);
  EXPECT_EQ(model.m_nEnglishDeviceConfigCode, 1);
  EXPECT_EQ(model.m_nDeviceFWMajorRev, 3);
  EXPECT_EQ(model.m_nDeviceFWMinorRev, 1);
  EXPECT_EQ(model.m_nEnglishDeviceFWMajorRev, 3);
  EXPECT_EQ(model.m_nEnglishDeviceFWMinorRev, 1);
  EXPECT_EQ(Utf8(model.m_csModuleName), "Drive_A");
  EXPECT_EQ(model.m_nProductType, 110);
  EXPECT_EQ(model.GetCommModuleFamilyCode(kTreeWorking), 0);
  EXPECT_EQ(model.GetCommModuleConfigCode(kTreeWorking), 3);
  EXPECT_EQ(model.GetCommModuleConfigCode(kTreeEnglish), 3);
  EXPECT_EQ(model.GetCommModuleConfigCode(kTreeCache), -1);  // the cache is not touched
}

// Both product codes have to switch the model to the connected communication module. Family,
// configuration and revision then do not come from the host's key.
TEST_F(ModelTest, CipKeyOfAMultiDriveModuleLeavesTheDriveIdentityToTheDatabase) {
  for (LONG code : {0x8C00, 0x8500}) {
    module.productCode = code;
    module.productType = 136;
    // An empty name is normally replaced by "ModuleName". Leaving it empty here shows that this
    // substitution is skipped as well.
    module.userName = u"";
    CDriveInterface model;
    model.m_pNotRefcountedIModule = module.Module();
    ASSERT_EQ(model.GetCIPKeyDataFromIModule(), 1);
    EXPECT_EQ(model.UsesConnectedCommModule(), 1);
    EXPECT_EQ(model.m_nDeviceFamilyCode, 0);
    EXPECT_EQ(model.m_nDeviceConfigCode, -1);
    EXPECT_EQ(model.m_nDeviceFWMajorRev, 0);
    EXPECT_TRUE(model.m_csModuleName.IsEmpty());  // the name is not read for such a module
    // Type 136 gives 140 only with the connected flag set and 139 without it, so the flag has to
    // be known before the adapter is looked up.
    EXPECT_EQ(model.GetCommModuleConfigCode(kTreeWorking), 140);
  }
}

// An unlisted type is not a failure: reading the key still returns 1, and the adapter codes stay
// at -1.
TEST_F(ModelTest, AnUnlistedProductTypeKeepsTheAdapterUnknownAndAnEmptyNameIsReplaced) {
  module.productType = 113;
  module.userName = u"";
  CDriveInterface model;
  model.m_pNotRefcountedIModule = module.Module();
  ASSERT_EQ(model.GetCIPKeyDataFromIModule(), 1);
  EXPECT_EQ(model.GetCommModuleFamilyCode(kTreeWorking), -1);
  EXPECT_EQ(model.GetCommModuleConfigCode(kTreeWorking), -1);
  EXPECT_EQ(Utf8(model.m_csModuleName), "ModuleName");
  // Has to follow the reading of the key, because the file name is built from the module name that
  // was just put in place of the empty one.
  model.CreateTempFileNames();
  // ACDFile_ModuleName_ and eight upper-case hex digits
  const std::string name = Utf8(model.m_csTempFileName);
  text_scan::Cursor cursor(name);
  // AtEnd makes the match exact: a ninth digit or a trailing extension would fail. The digits
  // themselves come from the clock and are not compared.
  EXPECT_TRUE(cursor.Take("ACDFile_ModuleName_") && cursor.TakeWhile(text_scan::IsUpperHexDigit).size() == 8 &&
              cursor.AtEnd())
      << name;
}

TEST_F(ModelTest, SetIModuleReportsWhichStepFailed) {
  // Any failed read of the CIP key is error 104; with the key read, the missing drive database is 101.
  for (const char* failing : {"get_VendorID", "get_ProductCode", "get_MajorRevision", "get_MinorRevision",
                              "get_UserName", "get_ProductType"}) {
    SCOPED_TRACE(failing);
    // The assignment replaces the whole list, so the getter that failed in the previous pass
    // answers again and exactly one read fails at a time.
    module.failing = {{failing, 1}};
    // A new model for each pass, so an error code left by the previous getter cannot satisfy the
    // check.
    CDriveInterface model;
    EXPECT_EQ(model.SetIModule(module.Module()), 0);
    EXPECT_EQ(model.m_nLastErrorCode, kErrorReadingCIPKey);
    // The module stays bound after a failure; a caller must not take the 0 for a model without a
    // module.
    EXPECT_EQ(model.m_pNotRefcountedIModule, module.Module());
    EXPECT_NE(model.m_pOutputWndWriter, nullptr);  // what was done before the failure stays
  }
  module.failing.clear();
  CDriveInterface model;
  // Taken before the call to compare afterwards. An unchanged count means that the host has to
  // keep the module alive for as long as the model uses it.
  const ULONG refs = module.refs;
  EXPECT_EQ(model.SetIModule(module.Module()), 0);
  EXPECT_EQ(model.m_nLastErrorCode, kErrorCreatingDBInterfaces);
  EXPECT_EQ(model.IsDBInterfacesCreated(), 0);
  EXPECT_EQ(module.refs, refs);  // the module is kept without a reference
}

TEST_F(ModelTest, AFailedProjectVersionQueryIsAskedAgain) {
  CDriveInterface model;
  model.m_pNotRefcountedIModule = module.Module();
  module.projectVersion = 21;
  module.failing = {{"get_ProjectMajorVersion", 1}};
  // While the version is unknown the answer is the cautious one, scripts not supported, but that
  // answer is not stored.
  EXPECT_EQ(model.IsConfigScriptSupported(), 0);
  EXPECT_EQ(model.m_nHostProjectVersion, -1);  // not taken for an old project
  module.failing.clear();
  EXPECT_EQ(model.IsConfigScriptSupported(), 1);
  EXPECT_EQ(model.m_nHostProjectVersion, 21);
  // One successful query fills both the working and the English version.
  EXPECT_EQ(model.m_nEnglishHostProjectVersion, 21);
  // Once known, the version is kept: the host is not asked again.
  const int queries = module.versionQueries;
  // Version 19 would turn the answer to 0 if it were read, so the 1 that follows can only come
  // from the stored 21.
  module.projectVersion = 19;
  EXPECT_EQ(model.IsConfigScriptSupported(), 1);
  EXPECT_EQ(module.versionQueries, queries);
}

TEST_F(ModelTest, ConfigScriptsNeedVersion20AndAProductTypeOtherThan125) {
  struct Case {
    LONG version;
    int productType;
    int supported;
  };
  // 19 and 20 are the two sides of the limit. The row with 21 and type 125 shows that the product
  // type rules scripts out even when the version is high enough.
  for (const Case& c : {Case{19, 110, 0}, Case{20, 110, 1}, Case{33, 136, 1}, Case{21, 125, 0}}) {
    // The version is stored in the model after the first query, so reusing one model would test
    // every row against 19.
    CDriveInterface model;
    model.m_pNotRefcountedIModule = module.Module();
    module.projectVersion = c.version;
    // Set by hand because the CIP key, which normally supplies the product type, is not read here.
    model.m_nProductType = c.productType;
    EXPECT_EQ(model.IsConfigScriptSupported(), c.supported) << c.version << " " << c.productType;
  }
  // Without the host's internal interface the version reads as 0, while the member stays at -1, so
  // 0 is an answer for the caller and not a stored version.
  module.answersInternal = false;
  CDriveInterface model;
  model.m_pNotRefcountedIModule = module.Module();
  EXPECT_EQ(model.GetHostProjectVersion(), 0);
  EXPECT_EQ(model.IsConfigScriptSupported(), 0);
  EXPECT_EQ(model.m_nHostProjectVersion, -1);
}

TEST_F(ModelTest, TemporaryFileNamesShareOneStampFromTheClock) {
  // The stamp is the low 32 bits of the clock in upper-case hex: 0x123456789AB loses its leading
  // 123 and leaves 456789AB. With a fixed clock all three names can be compared in full.
  kpl::test::Clock::useManual(0x123456789ABLL);
  CDriveInterface model;
  model.m_csModuleName = u"Pump 7";
  EXPECT_EQ(model.CreateTempFileNames(), 1);
  // The clock setting is static and would outlast this test, so it is put back before the checks.
  kpl::test::Clock::useReal();
  EXPECT_EQ(Utf8(model.m_csTempFileName), "ACDFile_Pump 7_456789AB");
  EXPECT_EQ(Utf8(model.m_csEnglishTempFileName), "EnglishACDFile_Pump 7_456789AB");
  EXPECT_EQ(Utf8(model.m_csOnlineTempFileName), "OnlineACDFile_Pump 7_456789AB");
}

TEST(ModelIdentity, RevisionWordRoundTrip) {
  // Kinds 0, 5 and 6 keep major and minor in one byte each; the other kinds keep major x 100 + minor.
  struct Case {
    WORD kind;
    int major;
    int minor;
    WORD word;
  };
  // In the byte layout the minor part is the high byte: 1.2 becomes 0x0201. In the decimal layout
  // 2.3 becomes 2 x 100 + 3 = 203, and 655.35 gives 65535, the largest value a WORD holds.
  const Case cases[] = {{0, 3, 1, 0x0103},  {5, 1, 2, 0x0201},  {6, 255, 255, 0xFFFF}, {0, 0, 0, 0},
                        {1, 2, 3, 203},     {1, 99, 99, 9999},  {2, 655, 35, 65535},   {3, 0, 7, 7}};
  CDriveInterface model;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.major << "." << c.minor);
    DriveIdentityRecord record{};
    // The kind has to be set before the revision is written, since it selects the layout;
    // DecodeRevision reads it from the same record.
    record.nProductKind = c.kind;
    CDriveInterface::SetIdentityRevision(&record, c.major, c.minor);
    EXPECT_EQ(record.nRevision, c.word);
    int major = -1;
    int minor = -1;
    model.DecodeRevision(record, &major, &minor);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
  }
}

// With kind 0, major 0x102 is cut to 0x02 and minor 0x203 to 0x03, which gives 0x0302. The high
// byte of major must not spill into the byte of minor.
TEST(ModelIdentity, ByteRevisionsKeepOnlyTheLowByteOfEachPart) {
  DriveIdentityRecord record{};
  CDriveInterface::SetIdentityRevision(&record, 0x102, 0x203);
  EXPECT_EQ(record.nRevision, 0x0302);
  CDriveInterface::SetIdentityRevision(nullptr, 1, 1);  // nothing to write to
}

TEST_F(ModelTest, IdentityRecordFollowsTheHostProductType) {
  struct Case {
    LONG productType;
    bool fails;
    WORD kind;
    WORD word;
  };
  // All rows use revision 2.1, so the word shows the layout: 2 x 100 + 1 = 201 for kind 1, 0x0102
  // for kinds 0 and 5. In the last row the type query fails; the record is still built, with kind
  // 0 instead of the kind 1 that type 110 would give.
  const Case cases[] = {{110, false, 1, 201}, {128, false, 1, 201},   {127, false, 5, 0x0102},
                        {136, false, 5, 0x0102}, {123, false, 0, 0x0102}, {110, true, 0, 0x0102}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.productType);
    module.productType = c.productType;
    module.failing.clear();
    if (c.fails) module.failing = {{"get_ProductType", 1}};
    CDriveInterface model;
    model.m_pNotRefcountedIModule = module.Module();
    DriveIdentityRecord record;
    // Filled with a pattern so that any field the builder neither sets nor clears shows up as
    // something other than 0.
    memset(&record, 0x5A, sizeof(record));
    // The first argument arrives as the brand, the second as the language, the fourth as the
    // configuration, and the last two are major and minor.
    ASSERT_EQ(model.BuildDriveIdentityRecord(1, 4, 0, 3, 0, 2, 1, &record), 1);
    EXPECT_EQ(record.nFormat, 2);
    EXPECT_EQ(record.nProductKind, c.kind);
    EXPECT_EQ(record.nFamilyCode, 0);
    EXPECT_EQ(record.nLanguageCode, 4);
    EXPECT_EQ(record.nConfigCode, 3);
    EXPECT_EQ(record.nBrandCode, 1);
    EXPECT_EQ(record.nRevision, c.word);
    EXPECT_EQ(record.nCount, 1);
    EXPECT_EQ(record.nRatingCode, 0u);  // the rest of the record is cleared
    EXPECT_EQ(record.anList1[0], 0);
    // The record makes a key that reads back to the same identity.
    CString key;
    ASSERT_EQ(FormatDriveIdentity(&record, key), 1);
    DriveIdentityRecord parsed;
    ASSERT_EQ(ParseDriveIdentity(key, &parsed), 1);
    int major = 0;
    int minor = 0;
    // Decoding works on the parsed record, so the key has to carry the product kind as well as the
    // revision word; with the wrong kind 201 would not read back as 2.1.
    model.DecodeRevision(parsed, &major, &minor);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 1);
  }
}

// The reset is selective: 100, 101, 104, 110 and 120 come out unchanged, while codes such as 102
// or 113 fall back to 100. A code outside that range, 99, is left alone too.
TEST(ModelErrors, ResetLastErrorKeepsTheCodesThatMustStand) {
  struct Case {
    int code;
    int after;
  };
  const Case cases[] = {{100, 100}, {101, 101}, {102, 100}, {103, 100}, {104, 104}, {109, 100},
                        {110, 110}, {113, 100}, {118, 100}, {119, 100}, {120, 120}, {99, 99}};
  for (const Case& c : cases) {
    CDriveInterface model;
    model.m_nLastErrorCode = c.code;
    model.m_nFailedPort = 4;
    model.ResetLastError();
    EXPECT_EQ(model.GetLastErrorCode(), c.after) << c.code;
    // The failed port is cleared in every row, even where the error code stands.
    EXPECT_EQ(model.m_nFailedPort, -1);
  }
}

TEST(ModelAccessors, DefinitionKindOfEachTree) {
  // The stored kinds 6 and 7 map to themselves, so the function accepts a tree number or one of
  // these kinds. Numbers without a definition kind give -1.
  const std::pair<int, int> cases[] = {{1, 6}, {6, 6}, {3, 7}, {7, 7}, {4, 1}, {5, 3}, {2, -1}, {0, -1}, {8, -1}};
  for (const auto& [tree, kind] : cases) EXPECT_EQ(CDriveInterface::GetDefinitionKindForTree(tree), kind) << tree;
}

TEST(ModelAccessors, PortTextsAndDefinitionsOnlyForTheirTreesAndPorts) {
  CDriveInterface model;
  for (int tree : {kTreeWorking, kTreeCache}) {
    // Ports run from 0 to 14; this pair of calls covers both ends, and the loop with -1 and 15
    // covers the values just outside.
    EXPECT_EQ(model.SetPortName(tree, 14, u"Name"), 1);
    EXPECT_EQ(model.SetPortDescription(tree, 0, u"Description"), 1);
  }
  for (int tree : {0, 2, 4, 5, 6}) {
    EXPECT_EQ(model.SetPortName(tree, 1, u"x"), 0) << tree;
    EXPECT_EQ(model.SetPortDescription(tree, 1, u"x"), 0) << tree;
  }
  for (int port : {-1, 15}) {
    // A refused read must leave the caller's string as it was, so the return value has to be
    // checked before the text is used.
    CString text = u"kept";
    EXPECT_EQ(model.SetPortName(kTreeWorking, port, u"x"), 0);
    EXPECT_EQ(model.GetPortName(kTreeWorking, port, text), 0);
    EXPECT_EQ(Utf8(text), "kept");
    EXPECT_EQ(model.SetPortDefinition(kKindStoredWorking, port, u"x"), 0);
  }
  CString text;
  EXPECT_EQ(model.GetPortName(kTreeCache, 14, text), 1);
  EXPECT_EQ(Utf8(text), "Name");
  EXPECT_EQ(model.GetPortDescription(kTreeWorking, 0, text), 1);
  EXPECT_EQ(Utf8(text), "Description");
  EXPECT_EQ(model.SetPortDefinition(kKindStoredWorking, 3, u"KEY6"), 1);
  EXPECT_EQ(model.SetPortDefinition(kKindStoredCache, 3, u"KEY7"), 1);
  // Definitions are addressed by kind, not by tree: the working tree's number is refused here
  // although the text setters accept it.
  EXPECT_EQ(model.SetPortDefinition(kTreeWorking, 3, u"x"), 0);
  EXPECT_EQ(Utf8(model.m_csPortDeviceDefinition[3]), "KEY6");
  EXPECT_EQ(Utf8(model.m_csCachePortDeviceDefinition[3]), "KEY7");
}

TEST(ModelAccessors, ModuleTextMarksTheWorkingTreeOnlyWhenItChanges) {
  CDriveInterface model;
  // The text starts out different, so this first call counts as a change.
  EXPECT_EQ(model.SetModuleText(kTreeCache, u"C:\\drive.db"), 1);
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);  // also for the cache's text
  EXPECT_EQ(model.IsModified(kTreeCache), 0);
  // Cleared first, so that the mark could only come back from the second call, which writes the
  // same text again.
  model.ClearModified(kTreeWorking);
  EXPECT_EQ(model.SetModuleText(kTreeCache, u"C:\\drive.db"), 1);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
  EXPECT_EQ(model.SetModuleText(kTreeOnline, u"x"), 0);
  // The stored default "none" reads as no text.
  model.m_csSollenthPath = u"none";
  CString text = u"x";
  EXPECT_EQ(model.GetModuleText(kTreeWorking, text), 1);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(model.GetModuleText(kTreeCache, text), 1);
  EXPECT_EQ(Utf8(text), "C:\\drive.db");
  EXPECT_EQ(model.GetModuleText(kTreeEnglish, text), 0);
}

TEST(ModelAccessors, PortsAndTreesOfTheInstanceTables) {
  CDriveInterface model;
  // Instance 0 stands for an empty port. The host's instance is simply the entry of port 0, which
  // is why GetHostSchemaInstance returns 1001 below.
  model.SetPortSchemaInstance(0, 1001, kTreeWorking);  // a project below version 20: no child modules
  model.SetPortSchemaInstance(5, 1002, kTreeOnline);
  model.SetPortSchemaInstance(15, 1003, kTreeWorking);
  // A stored kind is no tree of this table, so the call is ignored and port 1 of the working tree
  // stays free.
  model.SetPortSchemaInstance(1, 1004, kKindStoredWorking);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), 1001);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeOnline), 1002);
  EXPECT_EQ(model.GetPortSchemaInstance(15, kTreeWorking), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(1, kKindStoredWorking), 0);
  EXPECT_EQ(model.IsPortFree(0, kTreeWorking), 0);
  EXPECT_EQ(model.IsPortFree(1, kTreeWorking), 1);
  EXPECT_EQ(model.IsPortFree(1, kTreeOnline), 0);  // the online tree is never offered
  // Not being free is not the same as being occupied: a port outside the range is refused here,
  // yet its instance reads as 0.
  EXPECT_EQ(model.IsPortFree(15, kTreeWorking), 0);
  EXPECT_EQ(model.HasNetworkPortDevice(kTreeWorking), 1);
  model.m_bUsesConnectedCommModule = 1;
  EXPECT_EQ(model.HasNetworkPortDevice(kTreeWorking), 0);  // no connected port yet
  // Port 5 is filled only in the online tree so far, so the working tree still reports no device
  // until it gets its own instance at that port.
  model.m_nConnectedCommModulePort = 5;
  EXPECT_EQ(model.GetCommModulePortIfUsed(kTreeWorking), 5);
  EXPECT_EQ(model.HasNetworkPortDevice(kTreeWorking), 0);
  model.SetPortSchemaInstance(5, 1005, kTreeWorking);
  EXPECT_EQ(model.HasNetworkPortDevice(kTreeWorking), 1);
  // One flag answers for the valid trees, here the English cache; 6 is a definition kind and not a
  // tree, so it gives 0.
  model.m_bIsOnline = 1;
  EXPECT_EQ(model.IsOnline(kTreeEnglishCache), 1);
  EXPECT_EQ(model.IsOnline(6), 0);
}

TEST(ModelAccessors, IdentitySettersWriteTheirTreeOnly) {
  CDriveInterface model;
  model.SetDeviceConfigCode(8, kTreeCache);
  model.SetDeviceLanguageCode(4, kTreeOnline);
  model.SetDeviceRatingCode(22, kTreeEnglishCache);
  model.SetDeviceRatingOptions(1, kTreeEnglish);
  EXPECT_EQ(model.SetDeviceRevision(2, 3, kTreeCache), 1);  // the model is not loaded: nothing else to update
  // A tree number that does not exist returns 0 and writes nothing.
  EXPECT_EQ(model.SetDeviceRevision(2, 3, 9), 0);
  model.SetCommModuleFamilyCode(160, kTreeOnline);
  model.SetCommModuleConfigCode(228, kTreeOnline);
  // This setter gives no answer to check, so the -1 still in the working member below is the
  // evidence that tree 0 was ignored.
  model.SetDeviceConfigCode(9, 0);
  EXPECT_EQ(model.m_nCacheDeviceConfigCode, 8);
  EXPECT_EQ(model.m_nDeviceConfigCode, -1);
  EXPECT_EQ(model.m_nOnlineDeviceLanguageCode, 4);
  EXPECT_EQ(model.m_nEnglishCacheDeviceRatingCode, 22);
  EXPECT_EQ(model.m_nEnglishDeviceRatingOptions, 1);
  EXPECT_EQ(model.m_nCacheDeviceFWMajorRev, 2);
  EXPECT_EQ(model.m_nCacheDeviceFWMinorRev, 3);
  EXPECT_EQ(model.GetCommModuleFamilyCode(kTreeOnline), 160);
  EXPECT_EQ(model.GetCommModuleConfigCode(kTreeOnline), 228);
}

TEST(ModelCopies, TextsAndDefinitionsBetweenWorkingCacheAndStored) {
  CDriveInterface model;
  for (int port = 0; port < kModelPortCount; ++port) {
    CString text;
    // Each port gets its own text, so a copy that mixed up ports or repeated one of them would
    // show.
    text.Format(u"W%d", port);
    model.SetPortName(kTreeWorking, port, text);
    model.SetPortDescription(kTreeWorking, port, text + u" description");
    model.SetPortDefinition(kKindStoredWorking, port, text + u" key");
  }
  // Names and descriptions travel in one call and the definitions in another; a caller that wants
  // a complete copy needs both.
  EXPECT_EQ(model.CopyWorkingPortTextsToCache(), 1);
  EXPECT_EQ(model.CopyStoredDefinitionsToCache(), 1);
  EXPECT_EQ(Utf8(model.m_csCachePortName[14]), "W14");
  EXPECT_EQ(Utf8(model.m_csCachePortDescription[0]), "W0 description");
  EXPECT_EQ(Utf8(model.m_csCachePortDeviceDefinition[7]), "W7 key");

  // Only port 2 of the cache is changed before copying back, so W2 has to be overwritten with C2
  // while port 3 returns as the W3 it started with.
  model.SetPortName(kTreeCache, 2, u"C2");
  model.SetPortDefinition(kKindStoredCache, 2, u"C2 key");
  EXPECT_EQ(model.CopyCachePortTextsToWorking(), 1);
  EXPECT_EQ(model.CopyCacheDefinitionsToStored(), 1);
  EXPECT_EQ(Utf8(model.m_csPortName[2]), "C2");
  EXPECT_EQ(Utf8(model.m_csPortDeviceDefinition[2]), "C2 key");
  EXPECT_EQ(Utf8(model.m_csPortName[3]), "W3");

  // The cache is emptied by two calls as well, and neither may reach through to the stored
  // definitions.
  EXPECT_EQ(model.ClearCachePortTexts(), 1);
  EXPECT_EQ(model.ClearCacheDefinitions(), 1);
  for (int port = 0; port < kModelPortCount; ++port) {
    EXPECT_TRUE(model.m_csCachePortName[port].IsEmpty());
    EXPECT_TRUE(model.m_csCachePortDescription[port].IsEmpty());
    EXPECT_TRUE(model.m_csCachePortDeviceDefinition[port].IsEmpty());
    EXPECT_FALSE(model.m_csPortDeviceDefinition[port].IsEmpty());  // the stored ones stay
  }
}

TEST_F(ModelTest, ResetEmptiesThePortTextsAndReportsThatTheModelCouldNotBeOpened) {
  CDriveInterface model;
  model.m_pNotRefcountedIModule = module.Module();
  for (int port = 0; port < kModelPortCount; ++port) {
    // The members are filled directly, across working, cache and stored data, so the test does not
    // depend on which trees the setters accept.
    model.m_csPortDeviceDefinition[port] = u"key";
    model.m_csCachePortConfigObject[port] = u"config";
    model.m_csPortName[port] = u"name";
    model.m_csCachePortDescription[port] = u"description";
    model.m_csPortDeviceName[port] = u"device";
    model.m_bstrPortHLPData[port] = u"help";
    model.m_nPortHLPSize[port] = 4;
  }
  // The fake module keeps no extended properties: the reopening fails, and the reset answers E_FAIL rather
  // than a model it did not open.
  EXPECT_EQ(model.ResetModel(), E_FAIL);
  for (int port = 0; port < kModelPortCount; ++port) {
    EXPECT_TRUE(model.m_csPortDeviceDefinition[port].IsEmpty());
    EXPECT_TRUE(model.m_csCachePortConfigObject[port].IsEmpty());
    EXPECT_TRUE(model.m_csPortName[port].IsEmpty());
    EXPECT_TRUE(model.m_csCachePortDescription[port].IsEmpty());
    EXPECT_TRUE(model.m_csPortDeviceName[port].IsEmpty());
    EXPECT_EQ(model.m_bstrPortHLPData[port].Length(), 0u);
    // The size is kept apart from the help data, so both have to be cleared together; a leftover 4
    // would describe data that no longer exists.
    EXPECT_EQ(model.m_nPortHLPSize[port], 0);
  }
}

TEST_F(ModelTest, ModuleQueriesThroughTheHost) {
  CDriveInterface model;
  CString text;
  EXPECT_EQ(model.GetModuleNameImmediate(text), 0);  // not bound yet
  model.m_pNotRefcountedIModule = module.Module();
  // Shows that the direct query replaces an empty name in the same way as the reading of the CIP
  // key.
  module.userName = u"";
  EXPECT_EQ(model.GetModuleNameImmediate(text), 1);
  EXPECT_EQ(Utf8(text), "ModuleName");
  EXPECT_EQ(model.GetParentName(text), 1);
  EXPECT_EQ(Utf8(text), "Bridge");
  // Without the topology answer the parent's name cannot be found, and the call reports 0 instead
  // of repeating the name it gave before.
  module.answersTopology = false;
  EXPECT_EQ(model.GetParentName(text), 0);
  EXPECT_EQ(model.ImportAll(), 1);  // a module without the import interface has nothing to import
  // Starts at -1, which neither query returns here. Both state calls return 1 for success and pass
  // the state itself through the pointer.
  int state = -1;
  EXPECT_EQ(model.GetSchemaManagerState(&state), 1);
  EXPECT_EQ(state, 0);  // no server bound
  EXPECT_EQ(model.GetHostSchemaState(kTreeWorking, &state), 1);
  EXPECT_EQ(state, 1);  // no host instance
}

TEST(ModelFlags, FamilyGroupsAndProductType125) {
  CDriveInterface model;
  for (int family : {76, 77, 78, 104, 105, 106}) {
    // The groups are tested on the family code alone; no module is bound and no key is read.
    model.m_nDeviceFamilyCode = family;
    EXPECT_EQ(model.IsFamilyGroup76Or104(), 1) << family;
    EXPECT_EQ(model.IsFamily1Or23(), 0) << family;
  }
  for (int family : {1, 23}) {
    model.m_nDeviceFamilyCode = family;
    EXPECT_EQ(model.IsFamily1Or23(), 1) << family;
    EXPECT_EQ(model.IsFamilyGroup76Or104(), 0) << family;
  }
  // The family is still 23 from the loop above. For type 125 both addressing questions answer 0,
  // so a caller must not conclude one from the absence of the other.
  model.m_nProductType = 125;
  EXPECT_EQ(model.IsProductType125(), 1);
  EXPECT_EQ(model.IsNodeAddressed(), 0);
  EXPECT_EQ(model.IsIPAddressed(), 0);
}

}  // namespace
