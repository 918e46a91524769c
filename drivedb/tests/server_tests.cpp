// The server library through COM: registration and creation of its 27 classes by class id, object life in the
// call log, broken data, the upload it does not carry out, and the call context (UI flags, long-operation bracket).
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "kpl/msxml.h"

#include "server_fixture.h"

namespace drivedb::testing {
namespace {

// Drives the server through its COM interfaces and compares the results with what the test control
// reports: the call log, the live object counts, the data error and the queued dialog answers. A
// typical test prepares data files or answers, calls an interface and then reads the log. Reset
// makes the server take up its files again, so tests that change them on disk call it before they
// look at the effect. Objects are released before a test ends, because the fixture's TearDown
// expects none to be alive.
struct ClassCase {
  const char* name;
  CLSID clsid;
  IID iid;
};

// The name is also the key given to LiveObjects, so it has to match the class name that the server
// logs. The notifier's row asks for IID_IUnknown where the others ask for an interface of their
// own.
const ClassCase kClasses[] = {
    {"IQXDriveDBManager", CLSID_QXDriveDBManager, IID_IQXDriveDBManager},
    {"IQXDriveSchemaManager", CLSID_QXDriveSchemaManager, IID_IQXDriveSchemaManager},
    {"IQXDriveParameter", CLSID_QXDriveParameter, IID_IQXDriveParameter},
    {"IQXDriveVirtualParameter", CLSID_QXDriveVirtualParameter, IID_IQXDriveVirtualParameter},
    {"IQXDrivePeerCommunication01", CLSID_QXDrivePeerCommunication01, IID_IQXDrivePeerCommunication01},
    {"IQXPortValidation", CLSID_QXPortValidation, IID_IQXPortValidation},
    {"IQXDriveControlWithGenericStreamAccess", CLSID_QXDriveControlWithGenericStreamAccess,
     IID_IQXDriveControlWithGenericStreamAccess},
    {"IQXDriveDiagnosticItem", CLSID_QXDriveDiagnosticItem, IID_IQXDriveDiagnosticItem},
    {"IQXRatingTable", CLSID_QXRatingTable, IID_IQXRatingTable},
    {"IQXDriveCompare", CLSID_QXDriveCompare, IID_IQXDriveCompare},
    {"IQXDrivePathBrowser", CLSID_QXDrivePathBrowser, IID_IQXDrivePathBrowser},
    {"IQXOfflineFileInterface", CLSID_QXOfflineFileInterface, IID_IQXOfflineFileInterface},
    {"IQXDriveFileGroup", CLSID_QXDriveFileGroup, IID_IQXDriveFileGroup},
    {"IQXDriveFileOperations", CLSID_QXDriveFileOperations, IID_IQXDriveFileOperations},
    {"IWizardBrowseGantrell", CLSID_WizardBrowseGantrell, IID_IWizardBrowseGantrell},
    {"IQXDriveDiagramWrapper", CLSID_QXDriveDiagramWrapper, IID_IQXDriveDiagramWrapper},
    {"IQXDriveProperties", CLSID_QXDriveProperties, IID_IQXDriveProperties},
    {"IQXDriveParmProperties", CLSID_QXDriveParmProperties, IID_IQXDriveParmProperties},
    {"IQXDriveAlarm", CLSID_QXDriveAlarm, IID_IQXDriveAlarm},
    {"IQXDriveNVS", CLSID_QXDriveNVS, IID_IQXDriveNVS},
    {"IQXDriveDataLinks", CLSID_QXDriveDataLinks, IID_IQXDriveDataLinks},
    {"IQXFennick", CLSID_QXFennick, IID_IQXFennick},
    {"IQXDriveVeltrane", CLSID_QXDriveVeltrane, IID_IQXDriveVeltrane},
    {"IQXDeviceFNKAccess", CLSID_QXDeviceFNKAccess, IID_IQXDeviceFNKAccess},
    {"IQXAdcAuditorWizardWrapper", CLSID_QXAdcAuditorWizardWrapper, IID_IQXAdcAuditorWizardWrapper},
    {"IQXDriveNotifier", CLSID_QXDriveNotifier, IID_IUnknown},
    {"IQXDriveStatusServer", CLSID_QXDriveStatusServer, IID_IQXDriveStatusServer},
};

// The path is relative to HKEY_CLASSES_ROOT, so the same text finds the key before and after
// unregistration.
std::u16string ClassKey(const CLSID& clsid) { return u"CLSID\\" + kpl::text::GuidToText(clsid); }

TEST_F(ServerTest, RegistersEveryClassSoThatItIsCreatedByClassId) {
  // Without this count, a row dropped from the table would narrow the test and nothing would fail.
  ASSERT_EQ(std::size(kClasses), 27u);
  for (const ClassCase& c : kClasses) {
    const std::string dump = kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, ClassKey(c.clsid));
    // The dump doubles each backslash and the literal escapes both, so four backslashes here stand
    // for one in the registered path. The search covers one unbroken text, so the threading model
    // has to follow the default value directly.
    EXPECT_NE(dump.find("InprocServer32\n  @ = REG_SZ \"C:\\\\Program Files\\\\DriveDB\\\\DriveDB.dll\"\n"
                        "  \"ThreadingModel\" = REG_SZ \"Both\""),
              std::string::npos)
        << c.name << "\n" << dump;
    // One IUnknown pointer can hold whichever interface the row asks for, since every COM
    // interface begins with the methods of IUnknown, and Release is the only one called here.
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, c.iid, reinterpret_cast<void**>(&object)), S_OK)
        << c.name;
    EXPECT_EQ(control().LiveObjects(c.name), 1) << c.name;
    object->Release();
    // A count back at zero shows that the reference just released was the last one and that the
    // server kept none of its own.
    EXPECT_EQ(control().LiveObjects(c.name), 0) << c.name;
  }
  ASSERT_EQ(CallServerExport("DllUnregisterServer"), S_OK);
  // The dump of a key that does not exist is empty, so this shows that unregistration leaves
  // nothing of the class key behind.
  for (const ClassCase& c : kClasses) EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, ClassKey(c.clsid)), "");
  CComPtr<IQXDriveDBManager> manager;
  EXPECT_EQ(manager.CoCreateInstance(CLSID_QXDriveDBManager), REGDB_E_CLASSNOTREG);
}

TEST_F(ServerTest, TheNotifierAnswersItsOperationsThroughIUnknown) {
  CComPtr<IUnknown> notifier;
  ASSERT_EQ(notifier.CoCreateInstance(CLSID_QXDriveNotifier), S_OK);
  // Callers reach the methods by their place in the table behind IUnknown.
  auto* table = static_cast<IQXDriveNotifier*>(notifier.p);
  EXPECT_EQ(table->Start(), E_UNEXPECTED);  // nothing registered to start
  // A call that answers with a failure is logged like one that succeeds.
  EXPECT_EQ(control().Calls("Start").size(), 1u);
}

TEST_F(ServerTest, ObjectLifeIsLoggedWithItsThread) {
  {
    // The inner scope ends the life of the smart pointer, so the release is already in the log
    // when it is read below.
    CComPtr<IQXDriveSchemaManager> schema = Make<IQXDriveSchemaManager>(CLSID_QXDriveSchemaManager);
    EXPECT_EQ(control().LiveObjects(), 1);
  }
  const auto created = control().Calls("create");
  const auto released = control().Calls("release");
  ASSERT_EQ(created.size(), 1u);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(created[0].objectClass, "IQXDriveSchemaManager");
  // The object id ties a release to its creation, and the sequence number tells which of the two
  // came first.
  EXPECT_EQ(created[0].objectId, released[0].objectId);
  EXPECT_EQ(created[0].thread, GetCurrentThreadId());
  EXPECT_LT(created[0].sequence, released[0].sequence);
}

TEST_F(ServerTest, BrokenDataFilesFailEveryCreationAndSayWhy) {
  {
    // The stream closes at the end of this block, so the whole text is on disk before Reset makes
    // the server read it.
    std::ofstream broken(folder_ / "DriveDBData" / "30-broken.xml");
    broken << "<DriveDBStandIn version=\"1\"><Template id=\"X\" family=\"999\"/></DriveDBStandIn>";
  }
  control().Reset();
  // The message names the file, the element with its id and the attribute, which is enough to find
  // the bad value among several data files.
  EXPECT_NE(control().DataError().find("30-broken.xml: <Template id=\"X\">: attribute \"family\""),
            std::string::npos)
      << control().DataError();
  CComPtr<IQXDriveSchemaManager> schema;
  // The other data files are still as installed; a single bad one is enough to stop the creation.
  EXPECT_EQ(schema.CoCreateInstance(CLSID_QXDriveSchemaManager), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  // A runaway data file is refused by its size.
  std::filesystem::resize_file(folder_ / "DriveDBData" / "30-broken.xml", size_t{64} << 20);
  // The file now has 64 * 1,048,576 = 67,108,864 bytes and still begins with the bad template. The
  // message speaks of the size and not of the attribute, so the size is judged before the content.
  control().Reset();
  EXPECT_NE(control().DataError().find("30-broken.xml: larger than"), std::string::npos) << control().DataError();
  std::filesystem::remove(folder_ / "DriveDBData" / "30-broken.xml");
  // The bad file is removed first, then the whole folder is moved away, so the next message can
  // only come from the missing folder.
  std::filesystem::rename(folder_ / "DriveDBData", folder_ / "Elsewhere");
  control().Reset();
  EXPECT_NE(control().DataError().find("no data files"), std::string::npos) << control().DataError();
  std::filesystem::rename(folder_ / "Elsewhere", folder_ / "DriveDBData");
  // An earlier failure does not stick: once the folder is back, a Reset clears the error, and the
  // creation that failed above succeeds.
  control().Reset();
  EXPECT_EQ(control().DataError(), "");
  EXPECT_EQ(schema.CoCreateInstance(CLSID_QXDriveSchemaManager), S_OK);
}

// The catalogue is also on disk: a file per database below the root that the registry names, found by the
// mask that the multi-drive dialog searches with, and the device information of such a file.
TEST_F(ServerTest, DatabaseFilesAreFoundByTheirMaskAndDescribeTheirDevice) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Corvane Zovuvorire\\QXDrvDBMgr\\Paths", 0, KEY_READ,
                          &key),
            ERROR_SUCCESS);
  WCHAR root[260] = {};
  // Holding back one WCHAR, so 518 of the 520 bytes, keeps the zeroed buffer terminated even if
  // the stored value comes without a terminator.
  DWORD size = sizeof(root) - sizeof(WCHAR);
  ASSERT_EQ(RegQueryValueExW(key, u"PrimaryDBPath", nullptr, nullptr, reinterpret_cast<BYTE*>(root), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(std::u16string(root), u"C:\\ProgramData\\DriveDB\\Databases");
  WIN32_FIND_DATAW found;
  // Each question mark stands for one character, so the ten of them cover the ten digits in a name
  // such as FW0010010000.ddb.
  const std::u16string mask = std::u16string(root) + u"\\B_0001\\L_0000\\F_00140000\\FW??????????.ddb";
  HANDLE search = FindFirstFileW(mask.c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::u16string> names;
  // FindFirstFileW has already filled in the first match, so the name is taken before the next one
  // is asked for.
  do names.emplace_back(found.cFileName);
  while (FindNextFileW(search, &found));
  FindClose(search);
  // The order in which a search returns files is not guaranteed, so the names are sorted before
  // the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"FW0010010000.ddb", u"FW0010010001.ddb", u"FW0020030000.ddb",
                                                u"FW0020030001.ddb", u"FW0030010000.ddb", u"FW0030010001.ddb"}));
  CComPtr<IQXOfflineFileInterface> offline = Make<IQXOfflineFileInterface>(CLSID_QXOfflineFileInterface);
  CComBSTR file((std::u16string(root) + u"\\B_0001\\L_0000\\F_00140000\\FW0030010001.ddb").c_str());
  BSTR location = nullptr;
  ASSERT_EQ(offline->GetDeviceInfo_New(file, &location), S_OK);
  CComPtr<IXMLDOMDocument2> document;
  ASSERT_EQ(document.CoCreateInstance(CLSID_DOMDocument40), S_OK);
  VARIANT source;
  // The VARIANT only borrows the string: it is never cleared, and the BSTR is freed once by hand
  // after the load.
  source.vt = VT_BSTR;
  source.bstrVal = location;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // The load method takes a path or URL and not XML text, so what GetDeviceInfo_New returned is
  // the place of a document. It answers S_FALSE when the document cannot be loaded, which makes
  // S_OK a sufficient check.
  ASSERT_EQ(document->load(source, &loaded), S_OK);
  SysFreeString(location);
  CComPtr<IXMLDOMNode> family;
  CComBSTR query(u"descendant::FamilyText");
  // A query without a match answers S_FALSE and gives no node, so this assertion also guards the
  // use of the pointer below.
  ASSERT_EQ(document->selectSingleNode(query, &family), S_OK);
  BSTR text = nullptr;
  family->get_text(&text);
  EXPECT_EQ(Text(text), "Drive 20");
  CComBSTR missing(u"C:\\nowhere.ddb");
  EXPECT_EQ(offline->GetDeviceInfo_New(missing, &location), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// Each start of the server materialises every database again: what was deleted, cut short, grown or changed
// in place since the last start is written anew, and a file that holds its content is left as it is.
TEST_F(ServerTest, DatabaseFilesChangedSinceTheLastStartAreWrittenAgain) {
  // This is the server's C:\ProgramData folder as the host sees it: drive C: is the folder C below
  // the temporary root.
  const std::filesystem::path family = std::filesystem::path(root_.path()) / "C" / "ProgramData" / "DriveDB" /
                                       "Databases" / "B_0001" / "L_0000" / "F_00140000";
  const std::filesystem::path adapters = family.parent_path() / "F_00000000";
  // A file that cannot be opened reads as an empty string, so a database that was not written
  // again fails its comparison and does not break off the test.
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // This file is left out of the changes below. It shows that intact files are not touched, and
  // its text is also the expected content of the four files that are changed.
  const std::filesystem::path kept = family / "FW0030010001.ddb";
  const std::string content = read(kept);
  ASSERT_EQ(content, "drive database of template DRV20");
  const std::string adapter = read(adapters / "FW0020020020.ddb");
  ASSERT_EQ(adapter, "drive database of template ADP0-32");
  // The inode and the modification time are noted now, because the content alone could not tell an
  // untouched file from one rewritten with the same bytes.
  struct stat before {};
  ASSERT_EQ(stat(kept.c_str(), &before), 0);
  // Each entry damages one file in its own way: removed, cut to its first 5 bytes ("drive"), made
  // one byte longer, or changed without a change of length.
  const struct Change {
    const char* file;
    std::function<void(const std::filesystem::path&)> make;
  } changes[] = {
      {"FW0010010000.ddb", [](const std::filesystem::path& path) { std::filesystem::remove(path); }},
      {"FW0010010001.ddb", [](const std::filesystem::path& path) { std::filesystem::resize_file(path, 5); }},
      {"FW0020030000.ddb", [](const std::filesystem::path& path) { std::ofstream(path, std::ios::app) << "x"; }},
      {"FW0020030001.ddb",
       [](const std::filesystem::path& path) {
         // Opening for both reading and writing keeps the existing content. The byte at offset 3
         // is replaced, so "drive" becomes "dri#e" while the length stays the same, and a
         // comparison of sizes alone would miss it.
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(3);
         file.put('#');
       }},
  };
  // The second round damages files that the server itself wrote in the first, so the repair is
  // shown to work on its own output too.
  for (int start = 0; start < 2; ++start) {
    for (const Change& change : changes) change.make(family / change.file);
    std::filesystem::remove_all(adapters);  // a whole folder of databases
    // Reset stands for a new start of the server here; the files are compared only after it.
    control().Reset();
    for (const Change& change : changes)
      EXPECT_EQ(read(family / change.file), content) << change.file << ", start " << start;
    EXPECT_EQ(read(adapters / "FW0020020020.ddb"), adapter) << "start " << start;
  }
  struct stat after {};
  ASSERT_EQ(stat(kept.c_str(), &after), 0);
  // A file replaced by a new one would show in the inode, and one written in place in the
  // modification time, so both are compared, down to the nanoseconds.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(read(kept), content);
}

TEST_F(ServerTest, DataLoadedByATestReplacesTheFiles) {
  std::string error;
  // Data that is refused gives false and an error text naming the element that was not understood.
  EXPECT_FALSE(control().LoadData("<DriveDBStandIn version=\"1\"><Nope/></DriveDBStandIn>", &error));
  EXPECT_NE(error.find("<Nope>"), std::string::npos);
  ASSERT_TRUE(control().LoadData(
      "<DriveDBStandIn version=\"1\"><Server firstSI=\"5\"/><Template id=\"T\" family=\"7\"/>"
      "<Database template=\"T\" config=\"2\" languages=\"0\" revisions=\"4.2\"/></DriveDBStandIn>",
      &error))
      << error;
  CComPtr<IQXDriveSchemaManager> schema = Make<IQXDriveSchemaManager>(CLSID_QXDriveSchemaManager);
  LONG si = 0;
  // The arguments 7, 2, 4 and 2 match the family, the config and the two parts of revision 4.2 in
  // the loaded text, and the instance number comes from firstSI, which is 5.
  ASSERT_EQ(schema->ExternalCreateSchemaInstance(1, 0, 7, 2, 0, 4, 2, &si), S_OK);
  EXPECT_EQ(si, 5);
  // The bracket test below creates an instance from these same arguments with the installed files.
  // Here they find nothing, so loaded data takes the place of the files and is not added to them.
  EXPECT_EQ(schema->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &si), DDB_E_NO_DATABASE);
  CComBSTR none;
  EXPECT_EQ(schema->SetGenericData(5, 1051, none, 0, &si), S_OK);
}

TEST_F(ServerTest, AnUploadMaskTheServerDoesNotKnowAnswersENotImplAndIsLogged) {
  CComPtr<IQXDriveSchemaManager> schema = Make<IQXDriveSchemaManager>(CLSID_QXDriveSchemaManager);
  EXPECT_EQ(schema->UploadHWND(1001, 1, 0), E_NOTIMPL);  // it carries out the refresh mask (2) and the upload masks
  const auto calls = control().Calls("UploadHWND");
  ASSERT_EQ(calls.size(), 1u);
  // The refused call is logged with its result, and its arguments are kept as text in the order
  // they were passed.
  EXPECT_EQ(calls[0].hr, E_NOTIMPL);
  EXPECT_EQ(calls[0].inputs.at(0), "1001");
}

TEST_F(ServerTest, SecretsAreNeverLoggedInClear) {
  CComPtr<IQXAdcAuditorWizardWrapper> auditor =
      Make<IQXAdcAuditorWizardWrapper>(CLSID_QXAdcAuditorWizardWrapper);
  CComBSTR settings(u"1,1,0,secret-password;");
  LONG changed = 0;
  // Nothing is queued yet, so the settings come back as they went in and the password passes
  // through both as input and as output.
  auditor->RunAuditor(0, 1001, 1001, 0, &settings, 5, 0, &changed);
  control().QueueUiAnswer(drivedb::test::kUiAdcAuditor, {S_OK, 1, u"1,0,0,other-secret;"});
  // The first call left the settings alone, so the same password goes in again, while the queued
  // answer brings a different one out.
  auditor->RunAuditor(0, 1001, 1001, 0, &settings, 5, 0, &changed);
  const auto calls = control().Calls("RunAuditor");
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    // The word "secret" occurs in both passwords, so one search covers the text passed in and the
    // text from the queue.
    for (const std::string& input : call.inputs) EXPECT_EQ(input.find("secret"), std::string::npos);
    for (const std::string& output : call.outputs) EXPECT_EQ(output.find("secret"), std::string::npos);
  }
}

// The auditor shows nothing: it answers the test's queued answers in order, then leaves the settings as they came.
TEST_F(ServerTest, AuditorAnswersFromTheQueueThenUnchanged) {
  CComPtr<IQXAdcAuditorWizardWrapper> auditor =
      Make<IQXAdcAuditorWizardWrapper>(CLSID_QXAdcAuditorWizardWrapper);
  // An answer holds the result code, the value for the changed argument and the new settings, and
  // each call uses up one answer.
  control().QueueUiAnswer(drivedb::test::kUiAdcAuditor, {S_OK, 1, u"0,0,1,0;"});
  control().QueueUiAnswer(drivedb::test::kUiAdcAuditor, {E_FAIL, 0, u""});
  EXPECT_EQ(control().PendingUiAnswers(drivedb::test::kUiAdcAuditor), 2);
  struct Step {
    HRESULT hr;
    LONG changed;
    const char16_t* settings;
  };
  // Every step starts from "0,1,1,0;" and changed = -1. The first answer replaces both. The queued
  // E_FAIL touches neither, so -1 remains. With the queue empty the call succeeds, reports 0 and
  // keeps the settings.
  const Step steps[] = {{S_OK, 1, u"0,0,1,0;"}, {E_FAIL, -1, u"0,1,1,0;"}, {S_OK, 0, u"0,1,1,0;"}};
  for (const Step& step : steps) {
    CComBSTR settings(u"0,1,1,0;");
    LONG changed = -1;
    EXPECT_EQ(auditor->RunAuditor(0, 1001, 1001, 0, &settings, 5, 0, &changed), step.hr);
    EXPECT_EQ(changed, step.changed);
    EXPECT_EQ(std::u16string(settings.m_str), std::u16string(step.settings));
  }
  EXPECT_EQ(control().PendingUiAnswers(drivedb::test::kUiAdcAuditor), 0);
  const auto calls = control().Calls("RunAuditor");
  ASSERT_EQ(calls.size(), 3u);
  // The first argument, a window handle of 0, is logged in words and not as a number.
  EXPECT_EQ(calls[0].inputs.at(0), "no window");
  control().QueueUiAnswer(drivedb::test::kUiAdcAuditor, {S_OK, 1, u""});
  // Reset also throws away answers that no call has taken, so they cannot reach a later call.
  control().Reset();
  EXPECT_EQ(control().PendingUiAnswers(drivedb::test::kUiAdcAuditor), 0);
}

// The model's bracket around calls that could open server dialogs: save the UI flags (1042, 1043), switch
// them off (1041, 1043 := 1), call inside a long operation, restore. The log shows both states per call.
TEST_F(ServerTest, CallsRecordTheUiFlagsAndTheLongOperationBracket) {
  CComPtr<IQXDriveSchemaManager> schema = Make<IQXDriveSchemaManager>(CLSID_QXDriveSchemaManager);
  CComBSTR empty(u"");
  // Starting suppress at -1 makes the check for 0 below fail if the call writes nothing.
  LONG suppress = -1, assume = -1, status = 0, host = 0, adapter = 0;
  BSTR text = SysAllocString(u"");
  ASSERT_EQ(schema->GetGenericData(0, 1042, &text, &suppress, &status), S_OK);
  ASSERT_EQ(schema->GetGenericData(0, 1043, &text, &assume, &status), S_OK);
  // Both reads were given the address of the same string, so it is freed once, after the second of
  // them.
  SysFreeString(text);
  EXPECT_EQ(suppress, 0);
  ASSERT_EQ(schema->SetGenericData(0, 1041, empty, 1, &status), S_OK);
  ASSERT_EQ(schema->SetGenericData(0, 1043, empty, 1, &status), S_OK);
  // The flags are already switched off here but no long operation is open, so this call gives the
  // depth of 0 that the bracketed one is compared with.
  ASSERT_EQ(schema->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
  {
    COleMessageFilter filter;  // what a long COM operation does to the calling thread
    kpl::com::SetThreadMessageFilterObject(&filter);
    // The busy state is what the log counts as a bracket: one begin that has not ended yet gives
    // the depth of 1 expected below.
    filter.BeginBusyState();
    EXPECT_EQ(schema->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, host, &adapter), S_OK);
    filter.EndBusyState();
    // The filter is a local object, so the thread must let go of it before the scope ends, or it
    // would be left with a pointer to a destroyed object.
    kpl::com::SetThreadMessageFilterObject(nullptr);
  }
  // The values saved at the start are written back, not a fixed 0, so the flags end as they were
  // found.
  ASSERT_EQ(schema->SetGenericData(0, 1041, empty, suppress, &status), S_OK);
  ASSERT_EQ(schema->SetGenericData(0, 1043, empty, assume, &status), S_OK);
  const auto outside = control().Calls("ExternalCreateSchemaInstance");
  const auto inside = control().Calls("ExternalCreateSchemaInstanceV2");
  ASSERT_EQ(outside.size(), 1u);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(outside[0].bracketDepth, 0);
  EXPECT_EQ(inside[0].bracketDepth, 1);
  EXPECT_EQ(inside[0].suppressErrors, 1);
  EXPECT_EQ(inside[0].assumeDefault, 1);
  // The log keeps numbers as decimal text. The host instance was the last input of the call, and
  // the new adapter instance is its only output.
  EXPECT_EQ(inside[0].inputs.back(), std::to_string(host));
  EXPECT_EQ(inside[0].outputs, std::vector<std::string>{std::to_string(adapter)});
  // The restore is visible in the next call; a test may also report the depth itself.
  control().SetBracketDepthProbe([] { return 3; });
  LONG valid = 0;
  schema->IsValidSchemaInstance(host, &valid);
  const auto last = control().Calls("IsValidSchemaInstance");
  EXPECT_EQ(last[0].suppressErrors, 0);
  // No bracket is open any more, so the 3 can only come from the probe, which takes the place of
  // the server's own count.
  EXPECT_EQ(last[0].bracketDepth, 3);
  schema->SetGenericData(adapter, 1051, empty, 0, &status);
  schema->SetGenericData(host, 1051, empty, 0, &status);
}

}  // namespace
}  // namespace drivedb::testing

namespace drivedb::testing {
namespace {

// The slot device chooser and the displacement question show nothing: a text that does not parse is refused, else the queued answers come first and then the defaults (cancelled, agreed).
TEST_F(ServerTest, SlotChooserAndDisplacementQuestionAnswerFromTheQueue) {
  CComPtr<IQXPortValidation> ports = Make<IQXPortValidation>(CLSID_QXPortValidation);
  const CComBSTR list(u"<Devices><DeviceIdentity><VendorID>1</VendorID></DeviceIdentity></Devices>");
  const CComBSTR moves(u"<DisplacedPort><PrimaryAction/></DisplacedPort>");
  // Each kind of question has its own queue, so the two answers do not get in each other's way.
  // Fields that are not named keep their defaults, which is how the result stays S_OK.
  control().QueueUiAnswer(test::kUiSlotDevice, {.text = u"<PrimaryAction/>"});
  control().QueueUiAnswer(test::kUiDisplace, {.value = 0});
  BSTR result = nullptr;
  // The start value of 7 is neither of the two possible answers, so a call that wrote nothing
  // would be noticed.
  LONG agreed = 7;
  ASSERT_EQ(ports->GetNewDevice_2(list, 0, 0, 0, &result), S_OK);
  EXPECT_EQ(Text(result), "<PrimaryAction/>");
  ASSERT_EQ(ports->VerifyWantToDisplace_2(moves, 0, 1, &agreed), S_OK);
  EXPECT_EQ(agreed, 0);
  // Text has freed the string, so the old pointer is cleared before it serves as an output again.
  result = nullptr;
  ASSERT_EQ(ports->GetNewDevice_2(list, 0, 0, 0, &result), S_OK);
  // A cancelled chooser still answers S_OK, and only the empty text tells the caller that no
  // device was picked.
  EXPECT_EQ(Text(result), "");
  ASSERT_EQ(ports->VerifyWantToDisplace_2(moves, 0, 1, &agreed), S_OK);
  EXPECT_EQ(agreed, 1);
  // The three texts fail in different ways: elements that are never closed, no content at all, and
  // an entity that is not declared.
  for (const char16_t* bad : {u"<Devices><a>", u"", u"<a>&b</a>"}) {
    result = nullptr;
    EXPECT_EQ(ports->GetNewDevice_2(CComBSTR(bad), 0, 0, 0, &result), E_INVALIDARG);
    EXPECT_EQ(ports->VerifyWantToDisplace_2(CComBSTR(bad), 0, 1, &agreed), E_INVALIDARG);
  }
  // The input is well formed in both calls, so the missing output pointer alone decides the
  // result.
  EXPECT_EQ(ports->GetNewDevice_2(list, 0, 0, 0, nullptr), E_POINTER);
  EXPECT_EQ(ports->VerifyWantToDisplace_2(moves, 0, 1, nullptr), E_POINTER);
}

// The port move question shows nothing: accepted unless the queue refuses; a text that is not XML is refused.
TEST_F(ServerTest, PortMoveQuestionAnswersFromTheQueue) {
  CComPtr<IQXPortValidation> ports = Make<IQXPortValidation>(CLSID_QXPortValidation);
  // The text describes a move from port 4 to port 5, and the same text is used for every accepted
  // or refused answer below.
  const CComBSTR place(u"<DisplacedPort><PrimaryAction><OriginalPort><Port>4</Port></OriginalPort>"
                       u"<ReplacementPort><Port>5</Port></ReplacementPort></PrimaryAction></DisplacedPort>");
  control().QueueUiAnswer(test::kUiPortMove, {.value = 0});
  // A queued answer can also carry a failure code, which the call returns as its own result.
  control().QueueUiAnswer(test::kUiPortMove, {.hr = E_ABORT});
  LONG accepted = 7;
  ASSERT_EQ(ports->CheckPortMove(place, 0, &accepted), S_OK);
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(ports->CheckPortMove(place, 0, &accepted), E_ABORT);
  // Both queued answers are used up by now, so this call falls back to the default.
  ASSERT_EQ(ports->CheckPortMove(place, 0, &accepted), S_OK);
  EXPECT_EQ(accepted, 1) << "the default accepts";
  // These bad texts come after the queue has run empty, so the refusal comes from the text itself
  // and not from a queued answer.
  for (const char16_t* bad : {u"<DisplacedPort>", u"", u"<a>&b</a>"})
    EXPECT_EQ(ports->CheckPortMove(CComBSTR(bad), 0, &accepted), E_INVALIDARG);
  EXPECT_EQ(ports->CheckPortMove(place, 0, nullptr), E_POINTER);
}

}  // namespace
}  // namespace drivedb::testing
