// The database existence table as the model walks it: a device asked in the drive's language, and when that
// has no database, asked again in English (language 0).
#include "PVComponents/DriveIdentity.h"
#include "server_fixture.h"

namespace drivedb::testing {
namespace {

class ExistenceTest : public ManagersTest {
 protected:
  // The key of the device with those codes: the key the server builds for one of its family and config, with
  // the language and revision put in (product kind 0: major in the low byte of the revision word).
  std::u16string KeyOf(LONG family, LONG config, LONG language, LONG major, LONG minor) {
    LONG si = 0;
    const LONG known = family == 20 ? 3 : 2, knownMinor = family == 20 ? 1 : 2;
    EXPECT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, family, config, 0, known, knownMinor, &si), S_OK);
    BSTR key = nullptr;
    EXPECT_EQ(schema_->GetDeviceDefinition(si, &key), S_OK);
    DriveIdentityRecord record;
    EXPECT_EQ(ParseDriveIdentity(CString(kpl::com::BstrView(key)), &record), 1);
    SysFreeString(key);
    record.nLanguageCode = static_cast<WORD>(language);
    record.nRevision = static_cast<WORD>(major | (minor << 8));
    CString text;
    EXPECT_EQ(FormatDriveIdentity(&record, text), 1);
    return std::u16string(text.View());
  }
  LONG Exists(const std::u16string& key) {
    CComBSTR text(key.c_str()), none(u"");
    LONG exists = -1;
    EXPECT_EQ(manager_->DoesDBExist(1, text, none, &exists), S_OK);
    return exists;
  }

};

TEST_F(ExistenceTest, LanguagesWithoutADatabaseFallBackToEnglish) {
  struct Case {
    LONG family, config, language, major, minor;
    LONG inLanguage;  // exists in the language asked
    LONG inEnglish;   // exists in language 0
  };
  const Case cases[] = {
      {20, 1, 0, 3, 1, 1, 1},   // the standard drive in English
      {20, 1, 4, 3, 1, 1, 1},   // and in German at 3.1
      {20, 1, 4, 2, 3, 0, 1},   // German only at 3.1: 2.3 falls back
      {20, 1, 1, 3, 1, 0, 1},   // no French at all
      {20, 1, 0, 9, 9, 0, 0},   // no such revision in any language
      {0, 3, 4, 2, 2, 0, 1},    // the node adapter's 2.2 only in English
      {0, 3, 4, 1, 1, 1, 1},
      {0, 32, 4, 2, 2, 1, 1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(::testing::Message() << each.family << "/" << each.config << " language " << each.language << " rev "
                                    << each.major << "." << each.minor);
    EXPECT_EQ(Exists(KeyOf(each.family, each.config, each.language, each.major, each.minor)), each.inLanguage);
    EXPECT_EQ(Exists(KeyOf(each.family, each.config, 0, each.major, each.minor)), each.inEnglish);
  }
}

// The drive model asks for a device without a host (a revision choice of a multi-drive adapter) with a host key
// built of zeros; revision 0.0 names no device, so the key is ignored as an empty one is. A real host still
// decides: the adapter has no database under a host family its entry does not list.
TEST_F(ExistenceTest, AHostKeyOfRevisionZeroNamesNoHost) {
  DriveIdentityRecord zeros{};
  zeros.nFormat = 2;
  zeros.nBrandCode = 1;
  zeros.nCount = 1;
  CString noHost;
  ASSERT_EQ(FormatDriveIdentity(&zeros, noHost), 1);
  struct Case {
    std::u16string host;
    LONG exists;
  };
  const Case cases[] = {
      {std::u16string(noHost.View()), 1},
      {u"", 1},
      {KeyOf(20, 1, 0, 3, 1), 1},   // a listed host family
      {KeyOf(0, 3, 0, 2, 2), 0},    // an adapter is no host of the multi-drive adapter
  };
  const std::u16string adapter = KeyOf(0, 133, 0, 1, 1);
  for (const Case& each : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(each.host));
    CComBSTR key(adapter.c_str()), none(u""), host(each.host.c_str());
    LONG exists = -1;
    ASSERT_EQ(manager_->DoesDBExistV2(1, key, none, host, &exists), S_OK);
    EXPECT_EQ(exists, each.exists);
  }
}

}  // namespace
}  // namespace drivedb::testing
