// The schema manager, database manager and parameter objects through COM, along the roads of the drive model:
// the default tree of a new module, its clone, temporary names, deletion, the database lists and existence.
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>

#include "server_fixture.h"

namespace drivedb::testing {
namespace {

// Adds short helpers over the schema_ object for what the tests repeat: reading an instance's
// definition key or attribute, and deleting it. They return values or are called in passing, so
// they check with EXPECT, which lets the test go on after a failure; ASSERT needs a function
// returning void.
class SchemaTest : public ManagersTest {
 protected:
  // Gives the key as UTF-8 text, so two instances can be compared as strings. A clone or a
  // reloaded file counts as the same device when these texts match.
  std::string Definition(LONG si) {
    BSTR key = nullptr;
    EXPECT_EQ(schema_->GetDeviceDefinition(si, &key), S_OK);
    return Text(key);
  }
  // The same key in UTF-16, the form needed to hand it back to the server in a BSTR, for example
  // to CreateSchemaInstance or DoesDBExist.
  std::u16string Key(LONG si) { return kpl::Utf16FromUtf8(Definition(si)); }
  LONG Attribute(LONG si, LONG id) {
    // Starts at a value the tests do not expect, so a failed read does not look like a real
    // attribute.
    LONG value = -99;
    EXPECT_EQ(schema_->GetDeviceAttribute(si, id, &value), S_OK);
    return value;
  }
  void Delete(LONG si) {
    LONG status = 0;
    // Deletion goes through the general data call: operation 1051 with an empty text and length 0.
    // The check covers the HRESULT; the status is not looked at.
    EXPECT_EQ(schema_->SetGenericData(si, 1051, empty_, 0, &status), S_OK);
  }

  // Stands for "no text" where a call takes a BSTR. It is a real empty string and not a null
  // pointer, and the tests share it because they do not change it.
  CComBSTR empty_{u""};
};

// A new module's working tree: the host, its communication module created for it and attached, the temporary
// name; then its clone from the definition keys and the configuration objects.
TEST_F(SchemaTest, DefaultTreeCloneAndDeletion) {
  LONG host = 0, adapter = 0, status = -1;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
  // The adapter is created with its host as an argument, but the port number, 5, is first given in
  // AddAdapterPort. The host therefore has to exist before the adapter, and both before the
  // attachment.
  ASSERT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, host, &adapter), S_OK);
  ASSERT_EQ(schema_->AddAdapterPort(host, 5, adapter, nullptr), S_OK);
  CComBSTR temp(u"ACDFile_ModuleName_0012ABCD");
  ASSERT_EQ(schema_->SetPath(host, 2, temp), S_OK);
  LONG found = 0;
  // The search uses the same kind, 2, under which SetPath stored the name. After the deletion
  // further down, the same search still succeeds but answers 0.
  ASSERT_EQ(schema_->FindSchemaInstance(temp, empty_, 2, &found), S_OK);
  EXPECT_EQ(found, host);
  BSTR list = nullptr;
  ASSERT_EQ(schema_->GetAdapterPortList(host, &list), S_OK);
  // The list holds a port number and an instance number for each attachment, each followed by a
  // comma. An adapter with instance number 7 at port 5 would read "5,7,".
  EXPECT_EQ(Text(list), "5," + std::to_string(adapter) + ",");

  // Clone: the host from its key, the port device from its key for that host, the configuration carried over.
  CComBSTR hostKey(Key(host).c_str()), adapterKey(Key(adapter).c_str());
  BSTR aux = SysAllocString(u"");
  LONG clone = 0, cloneAdapter = 0, value = -1;
  ASSERT_EQ(schema_->CreateSchemaInstance(1, hostKey, &aux, 0, &clone, &value, 0), S_OK);
  SysFreeString(aux);
  EXPECT_EQ(value, 0);
  // The adapter's clone is created against the new host and not the old one, so that the copy
  // forms a tree of its own.
  ASSERT_EQ(schema_->CreateSchemaInstanceV2(1, adapterKey, empty_, 0, clone, &cloneAdapter, &value), S_OK);
  ASSERT_EQ(schema_->AddAdapterPort(clone, 5, cloneAdapter, nullptr), S_OK);
  BSTR container = SysAllocString(u"");
  LONG length = 0;
  // Operation 3011 reads the configuration out of the source adapter and 3012 writes it into the
  // clone. The length from the read is handed on unchanged with the container, and the container
  // is freed after the write has used it.
  ASSERT_EQ(schema_->GetGenericData(adapter, 3011, &container, &length, &status), S_OK);
  EXPECT_GT(length, 0);
  ASSERT_EQ(schema_->SetGenericData(cloneAdapter, 3012, container, length, &status), S_OK);
  SysFreeString(container);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Definition(clone), Definition(host));
  // Attribute 14 of the attached clone reads 5, the same number that was given to AddAdapterPort
  // as the port.
  EXPECT_EQ(Attribute(cloneAdapter, 14), 5);

  // Deleting a host deletes what is attached below it.
  Delete(host);
  LONG valid = -1;
  // The answer is in the flag and not in the HRESULT: the deleted host, its adapter and a number
  // that names no instance all give S_OK with 0. Reading an attribute of the deleted host fails
  // with E_INVALIDARG instead, so this call is the one to ask first.
  EXPECT_EQ(schema_->IsValidSchemaInstance(host, &valid), S_OK);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(schema_->IsValidSchemaInstance(adapter, &valid), S_OK);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(schema_->IsValidSchemaInstance(987654, &valid), S_OK);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(schema_->FindSchemaInstance(temp, empty_, 2, &found), S_OK);
  EXPECT_EQ(found, 0);
  LONG flag = 0;
  EXPECT_EQ(schema_->GetDeviceAttribute(host, 1, &flag), E_INVALIDARG);
  // The clone outlives the original tree and needs its own deletion.
  Delete(clone);
}

TEST_F(SchemaTest, ServerStateQueryAndUiFlagsRoundTrip) {
  LONG state = -1, value = -1, status = -1;
  // Instance number 0 is accepted although the test created no instance, while an unknown number
  // such as 4242 is refused.
  EXPECT_EQ(schema_->GetSchemaState(0, &state), S_OK);
  EXPECT_EQ(schema_->GetSchemaState(4242, &state), E_INVALIDARG);
  // Operation 1041 stores the number passed in the length position and 1042 reads it back through
  // the value argument. Both use instance number 0.
  ASSERT_EQ(schema_->SetGenericData(0, 1041, empty_, 1, &status), S_OK);
  BSTR text = SysAllocString(u"in");
  ASSERT_EQ(schema_->GetGenericData(0, 1042, &text, &value, &status), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Text(text), "");  // the in/out text is replaced
  // The text pointer is required even when the caller wants just the number.
  EXPECT_EQ(schema_->GetGenericData(0, 1042, nullptr, &value, &status), E_POINTER);
}

TEST_F(SchemaTest, RatingCodedDriveTakesTheDefaultRating) {
  LONG si = 0, code = 0, options = -1;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, 0, 0, 0, 3, 1, &si), S_OK);
  // No rating was named at creation, yet one is active at once: code 11 with options 0.
  ASSERT_EQ(schema_->GetActiveRating(si, &code, &options), S_OK);
  EXPECT_EQ(code, 11);
  EXPECT_EQ(options, 0);
  // The text attribute below follows the active rating: once 21 is set, attribute 31 reads "480V".
  ASSERT_EQ(schema_->SetActiveRatingOffline(si, 21, 0, 0), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(schema_->GetDeviceTextAttribute(si, 31, &text), S_OK);
  EXPECT_EQ(Text(text), "480V");
  LONG flag = 0;
  ASSERT_EQ(schema_->GetDeviceAttributeFlag(si, 109, &flag), S_OK);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(schema_->GetDeviceAttributeFlag(si, 4711, &flag), S_OK);  // unknown flags read 0
  EXPECT_EQ(flag, 0);
  Delete(si);
}

TEST_F(SchemaTest, EmbeddedControllerDrive) {
  LONG si = 0, size = 0, number = 0, status = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 2, 1, &si), S_OK);
  BSTR data = nullptr;
  ASSERT_EQ(schema_->GetDeviceFNKHLPData(si, 0, &size, &data), S_OK);
  // The size counts bytes and SysStringLen counts 16-bit units, so 256 bytes arrive as 128 units.
  EXPECT_EQ(size, 256);
  EXPECT_EQ(SysStringLen(data), 128u);
  // Keeps the block past the freeing of the BSTR, so it can be written to a second drive and
  // compared with what is read back there.
  CComBSTR copy(data);
  SysFreeString(data);
  LONG other = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 1, 1, &other), S_OK);
  // The block is written through SetDeviceFNKHLPData and read through GetDeviceHLPData, so both
  // calls have to work on the same data. The length given is again in bytes.
  ASSERT_EQ(schema_->SetDeviceFNKHLPData(other, 256, copy), S_OK);
  ASSERT_EQ(schema_->GetDeviceHLPData(other, &size, &data), S_OK);
  EXPECT_EQ(CComBSTR(data), copy);
  SysFreeString(data);
  CComPtr<IQXDrivePeerCommunication01> peer = Make<IQXDrivePeerCommunication01>(CLSID_QXDrivePeerCommunication01);
  // Static-assembly lists: 1 and 5 are the outputs, 2 and 6 the inputs, in both operation pairs.
  CComBSTR links(u"501,502,");
  // Two values are given for a list of 21. The rest read as 0, so "501,502," comes back beginning
  // "501,502,0,0,". The write goes to list 1 and the read to list 5, which shows that the two
  // numbers reach the same outputs.
  ASSERT_EQ(peer->SetSALinkList(si, 1, 21, links), S_OK);
  LONG count = 0, n1 = 0;
  BSTR text = nullptr;
  ASSERT_EQ(peer->GetSALinkList(si, 5, &count, &text), S_OK);
  EXPECT_EQ(count, 21);
  EXPECT_EQ(Text(text).substr(0, 12), "501,502,0,0,");
  // The other read call is asked for list 1, so the stored links are seen through both calls and
  // under both numbers.
  ASSERT_EQ(peer->GetDataLinksList(si, 1, &n1, &count, &text), S_OK);
  EXPECT_EQ(Text(text).substr(0, 8), "501,502,");
  ASSERT_EQ(peer->GetSAParameterNumber(si, 2, 0, &number), S_OK);
  EXPECT_EQ(number, 530);
  ASSERT_EQ(peer->SetActiveSANumber(si, 19), S_OK);
  ASSERT_EQ(peer->GetActiveSANumber(si, &number), S_OK);
  EXPECT_EQ(number, 19);
  // Assembly 19 has no link set: both forms answer its 21 entries, each 0.
  std::string zeros21;
  // Builds the expected text of 21 entries, 42 characters in all, with a comma after the last one
  // as in the server's lists.
  for (int entry = 0; entry < 21; ++entry) zeros21 += "0,";
  ASSERT_EQ(peer->GetDataLinksList(si, 5, &n1, &count, &text), S_OK);
  EXPECT_EQ(Text(text), zeros21);
  EXPECT_EQ(n1, 21);
  EXPECT_EQ(count, 21);
  ASSERT_EQ(peer->GetSALinkList(si, 5, &count, &text), S_OK);
  EXPECT_EQ(Text(text), zeros21);
  EXPECT_EQ(count, 21);
  // Operation 1052 undoes the change of the active assembly: the number goes from 19 back to 17.
  ASSERT_EQ(schema_->SetGenericData(si, 1052, empty_, 0, &status), S_OK);
  ASSERT_EQ(peer->GetActiveSANumber(si, &number), S_OK);
  EXPECT_EQ(number, 17);  // the number its configuration carries
  Delete(si);
  Delete(other);
}

// A scripted text answers the next read of its list number once, in the values' form only.
TEST_F(SchemaTest, AScriptedLinkListAnswersTheNextReadOfItsListOnce) {
  LONG si = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 2, 1, &si), S_OK);
  CComPtr<IQXDrivePeerCommunication01> peer = Make<IQXDrivePeerCommunication01>(CLSID_QXDrivePeerCommunication01);
  // Two answers wait for list 5 and are served in the order they were set, first the empty text
  // and then "7,8".
  control().ScriptLinkList(5, u"");
  control().ScriptLinkList(5, u"7,8");
  LONG n1 = -1, n2 = -1;
  BSTR text = nullptr;
  // This read of list 6 and the parameter read after it must leave both scripts in place;
  // otherwise the first read of list 5 below would not get the empty text.
  ASSERT_EQ(peer->GetDataLinksList(si, 6, &n1, &n2, &text), S_OK);
  EXPECT_EQ(n1, 21) << "another list reads its own values";
  SysFreeString(text);
  ASSERT_EQ(peer->GetDataLinksParameterList(si, 5, &n1, &n2, &text), S_OK);
  EXPECT_NE(Text(text), "") << "the parameter form is not scripted";
  ASSERT_EQ(peer->GetDataLinksList(si, 5, &n1, &n2, &text), S_OK);
  EXPECT_EQ(Text(text), "");
  // The first count follows the scripted text: 0 entries for "" and 2 for "7,8". The second count
  // stays at 21 even when the scripted text is empty, so the two must not be taken for the same
  // number.
  EXPECT_EQ(n1, 0);
  EXPECT_EQ(n2, 21);
  ASSERT_EQ(peer->GetDataLinksList(si, 5, &n1, &n2, &text), S_OK);
  EXPECT_EQ(Text(text), "7,8");
  EXPECT_EQ(n1, 2);
  ASSERT_EQ(peer->GetDataLinksList(si, 5, &n1, &n2, &text), S_OK);
  EXPECT_EQ(n1, 21) << "the scripts are used up";
  SysFreeString(text);
  peer.Release();
  Delete(si);
}

TEST_F(SchemaTest, DatabaseListsAndExistence) {
  BSTR list = nullptr;
  // 1031 is the Windows locale number for German. The language of the lists below is still chosen
  // by the second argument of each call.
  ASSERT_EQ(manager_->SetLocale(1031), S_OK);
  ASSERT_EQ(manager_->GetRevisionList(1, 0, 20, 0, &list), S_OK);
  // Each revision appears as its major number followed by its full form: "2;2.3;" is major 2,
  // revision 2.3.
  EXPECT_EQ(Text(list), "1;1.1;2;2.3;3;3.1;");
  ASSERT_EQ(manager_->GetRevisionList(1, 1, 20, 0, &list), S_OK);
  EXPECT_EQ(Text(list), "");  // no French databases: callers retry with English
  ASSERT_EQ(manager_->GetConfigCodeList(1, 0, 0, 0, 0, 0, &list), S_OK);
  // The list alternates code and name. The 22 characters compared cover code 3 with its name and
  // end inside the name of code 9.
  EXPECT_EQ(Text(list).substr(0, 22), "3;Node Adapter;9;Ether");
  ASSERT_EQ(manager_->GetRatingCodeList(1, 0, 144, 8, 0, 2, 1, &list), S_OK);
  EXPECT_EQ(Text(list), "11;12;13;21;22;23;");

  LONG drive60 = 0, drive144 = 0, card = 0, exists = -1;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 2, 1, &drive60), S_OK);
  ASSERT_EQ(schema_->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, 0, 0, 0, 3, 1, &drive144), S_OK);
  // The card is created for the family-144 drive. The same arguments with the family-60 drive fail
  // further down, so the host decides whether a database is found.
  ASSERT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 160, 66, 0, 1, 2, drive144, &card), S_OK);
  CComBSTR cardKey(Key(card).c_str()), key60(Key(drive60).c_str()), key144(Key(drive144).c_str());
  // This form takes no host, so it answers 1 for the card. The V2 form can answer 0 for the same
  // key once a host is named.
  ASSERT_EQ(manager_->DoesDBExist(1, cardKey, empty_, &exists), S_OK);
  EXPECT_EQ(exists, 1);
  ASSERT_EQ(manager_->DoesDBExistV2(1, cardKey, empty_, key144, &exists), S_OK);
  EXPECT_EQ(exists, 1);
  ASSERT_EQ(manager_->DoesDBExistV2(1, cardKey, empty_, key60, &exists), S_OK);
  EXPECT_EQ(exists, 0);  // the card has no database for a family-60 host
  ASSERT_EQ(manager_->DoesDBExistV2(1, key60, empty_, key144, &exists), S_OK);
  EXPECT_EQ(exists, 1);  // a drive ignores the host key
  // A first argument of 2 or a text that is no key is an error, whereas a well-formed key without
  // a database is S_OK with 0. Callers have to keep these two outcomes apart.
  EXPECT_EQ(manager_->DoesDBExist(2, cardKey, empty_, &exists), E_INVALIDARG);
  CComBSTR garbage(u"zz");
  EXPECT_EQ(manager_->DoesDBExist(1, garbage, empty_, &exists), E_INVALIDARG);
  // The revision list agrees with the existence check: it has entries for the family-144 host and
  // is empty, still with S_OK, for the family-60 host.
  ASSERT_EQ(manager_->GetPeripheralRevisionListForHost(1, 0, 160, 66, key144, &list), S_OK);
  EXPECT_EQ(Text(list), "1;1.1;2;1.2;3;2.1;");
  ASSERT_EQ(manager_->GetPeripheralRevisionListForHost(1, 0, 160, 66, key60, &list), S_OK);
  EXPECT_EQ(Text(list), "");
  LONG fresh = 0;
  // When creation is refused the output stays 0, so no half-made instance is left to delete.
  EXPECT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 160, 66, 0, 1, 2, drive60, &fresh), DDB_E_NO_DATABASE);
  EXPECT_EQ(fresh, 0);
  BSTR converter = nullptr;
  // The text returned here is a definition key: CreateSchemaInstance accepts it as it stands, and
  // the new instance reads 255 in attribute 1.
  ASSERT_EQ(manager_->SelectDeviceByBrand(0x60000, &converter), S_OK);
  CComBSTR converterKey(converter);
  SysFreeString(converter);
  LONG si = 0, value = 0;
  BSTR aux = SysAllocString(u"");
  ASSERT_EQ(schema_->CreateSchemaInstance(1, converterKey, &aux, 0, &si, &value, 0), S_OK);
  SysFreeString(aux);
  EXPECT_EQ(Attribute(si, 1), 255);
  for (LONG each : {drive60, drive144, card, si}) Delete(each);
}

TEST_F(SchemaTest, ParameterObjects) {
  CComPtr<IQXDriveParameter> parameters = Make<IQXDriveParameter>(CLSID_QXDriveParameter);
  CComPtr<IQXDriveVirtualParameter> virtuals = Make<IQXDriveVirtualParameter>(CLSID_QXDriveVirtualParameter);
  LONG drive = 0, adapter = 0, value = -1;
  // The second argument is 4 here and 0 in the export test. Parameter 1 is called
  // "Ausgangsfrequenz" here and "Output Frequency" there, so this argument selects the language of
  // the names. The enum text checked below is still English.
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 4, 20, 1, 0, 3, 1, &drive), S_OK);
  ASSERT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 160, 225, 0, 1, 1, drive, &adapter), S_OK);
  ASSERT_EQ(parameters->SetParameterValue(drive, 1, 123), S_OK);
  ASSERT_EQ(parameters->GetParameterValue(drive, 1, 1, &value), S_OK);
  EXPECT_EQ(value, 123);
  // Values are checked against the parameter's range: 99999 lies above the maximum of 4000 read
  // below.
  EXPECT_EQ(parameters->SetParameterValue(drive, 1, 99999), E_INVALIDARG);
  BSTR name = nullptr, units = nullptr, description = nullptr, defaultText = nullptr;
  ASSERT_EQ(parameters->GetParameterName(drive, 1, &name), S_OK);
  EXPECT_EQ(Text(name), "Ausgangsfrequenz");
  LONG def = 0, minimum = 0, decimals = 0, multiplier = 0, access = 0, type = 0;
  ULONG maximum = 0;
  ASSERT_EQ(parameters->GetParameterAttributesFull(drive, 1, &name, &units, &description, &defaultText, &def,
                                                   &minimum, &maximum, &decimals, &multiplier, &access, &type),
            S_OK);
  EXPECT_EQ(Text(units), "Hz");
  Text(name), Text(description), Text(defaultText);
  EXPECT_EQ(maximum, 4000u);
  EXPECT_EQ(decimals, 1);
  // The display text is made from the raw value, the decimals and the units: 123 with 1 decimal
  // and "Hz" gives "12.3 Hz". The limits are raw as well, so the maximum of 4000 stands for 400.0
  // Hz.
  ASSERT_EQ(parameters->GetParameterEngValue(drive, 1, &name), S_OK);
  EXPECT_EQ(Text(name), "12.3 Hz");
  ASSERT_EQ(parameters->GetParameterEnumText(drive, 10, 1, &name), S_OK);
  EXPECT_EQ(Text(name), "Active");
  LONG port = 0, target = 0, bit = -1;
  // The indirect number packs port and parameter as port * 10000 + parameter: 50017 splits into
  // port 5 and parameter 17, with bit 0.
  ASSERT_EQ(parameters->ConvertIndirectToPortParamBit(drive, 300, 50017, &port, &target, &bit), S_OK);
  EXPECT_EQ(std::make_tuple(port, target, bit), std::make_tuple(5, 17, 0));
  EXPECT_EQ(virtuals->GetParameterValue(drive, 1, 0, &value), E_INVALIDARG);  // no virtual table
  // The adapter does have a virtual table, unlike the drive in the line above, and its entry 3 is
  // named after the host's parameter 3.
  ASSERT_EQ(virtuals->GetVirtualParameterName(adapter, 3, &name), S_OK);
  EXPECT_EQ(Text(name), "Host Parameter 3");
  LONG first = 0, last = 0, count = 0;
  ASSERT_EQ(schema_->GetDataTableStatistics(adapter, 13, &first, &last, &count), S_OK);
  EXPECT_EQ(count, 32);
  Delete(drive);
  Delete(adapter);
}

// Drive files: the shipped samples load as trees; a saved tree loads back the same; bad files fail.
TEST_F(SchemaTest, DriveFilesLoadAsTreesAndSaveBack) {
  // Mode 5 makes CreateSchemaInstance take a file path where mode 1 takes a key. The HRESULT is
  // returned and not asserted, so the same helper serves the files that must fail. The in/out text
  // has to come back empty in either case, while the value is checked only on success.
  auto load = [&](const char16_t* path, LONG* si) {
    CComBSTR file(path);
    BSTR aux = SysAllocString(u"");
    LONG value = -1;
    const HRESULT hr = schema_->CreateSchemaInstance(5, file, &aux, 1, si, &value, 0);
    EXPECT_EQ(kpl::com::BstrView(aux), u"");
    SysFreeString(aux);
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(value, 0);
    }
    return hr;
  };
  // Returns the port list as text, in the same port and instance pairs as in the default tree
  // test.
  auto portList = [&](LONG host) {
    BSTR list = nullptr;
    EXPECT_EQ(schema_->GetAdapterPortList(host, &list), S_OK);
    return Text(list);
  };
  LONG f1 = 0, f3 = 0, f4 = 0, f2 = 0;
  ASSERT_EQ(load(u"C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\F1-drive20.drv", &f1), S_OK);
  ASSERT_EQ(load(u"C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\F2-drive144.drv", &f2), S_OK);
  ASSERT_EQ(load(u"C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\F3-drive20-moved.drv", &f3), S_OK);
  ASSERT_EQ(load(u"C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\F4-drive20-other-config.drv", &f4),
            S_OK);
  EXPECT_EQ(Attribute(f2, 1), 144);
  EXPECT_EQ(Attribute(f2, 507), 12);
  LONG adapter1 = 0, adapter4 = 0;
  // Loading a file also creates what is attached to the drive. The adapters are found through
  // their port, 5 in F1 and F4, while the list of F3 begins with port 1.
  ASSERT_EQ(schema_->GetPortSchemaInstance(f1, 5, &adapter1), S_OK);
  ASSERT_EQ(schema_->GetPortSchemaInstance(f4, 5, &adapter4), S_OK);
  EXPECT_EQ(portList(f1), "5," + std::to_string(adapter1) + ",");
  EXPECT_EQ(portList(f3).substr(0, 2), "1,");
  BSTR path = nullptr;
  // Kind 2 does not always name the file that was loaded: F1 answers a network path, but F3
  // answers the path of its own file.
  ASSERT_EQ(schema_->GetPath(f1, 2, &path), S_OK);
  EXPECT_EQ(Text(path), "!!!CIPPATH!!!SIM-1!0001");
  ASSERT_EQ(schema_->GetPath(f3, 2, &path), S_OK);
  EXPECT_EQ(Text(path), "C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\F3-drive20-moved.drv");
  BSTR bytes = SysAllocString(u"");
  LONG length = 0, status = 0;
  ASSERT_EQ(schema_->GetGenericData(f4, 3017, &bytes, &length, &status), S_OK);
  // The content is raw data in a BSTR, so bytes[0] compares one 16-bit unit, which is two bytes at
  // once.
  EXPECT_EQ(length, 132);
  EXPECT_EQ(bytes[0], u'\xAAAA');
  SysFreeString(bytes);

  // The comparison sees what differs: the same drive file twice is equal, another configuration is not.
  CComPtr<IQXDriveCompare> compare = Make<IQXDriveCompare>(CLSID_QXDriveCompare);
  LONG f1Again = 0, differs = -1;
  ASSERT_EQ(load(u"C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\F1-drive20.drv", &f1Again), S_OK);
  ASSERT_EQ(compare->CompareDevices(f1, f1Again, 1, 1, 0, 0x21000, 0, &differs), S_OK);
  EXPECT_EQ(differs, 0);
  // The adapters of F1 and F4 are equal although their hosts are not, so comparing the adapters
  // alone would miss the difference reported for the hosts.
  ASSERT_EQ(compare->CompareDevices(adapter1, adapter4, 1, 1, 0, 0x21000, 0, &differs), S_OK);
  EXPECT_EQ(differs, 0);
  ASSERT_EQ(compare->CompareDevices(f1, f4, 1, 1, 0, 0x21000, 0, &differs), S_OK);
  EXPECT_EQ(differs, 1);
  CComPtr<IQXDriveParameter> parameters = Make<IQXDriveParameter>(CLSID_QXDriveParameter);
  // This copy was equal to F1 a few lines above and just one parameter has changed since, so the
  // comparison must take parameter values into account.
  ASSERT_EQ(parameters->SetParameterValue(f1Again, 1, 501), S_OK);
  ASSERT_EQ(compare->CompareDevices(f1, f1Again, 1, 1, 0, 0x21000, 0, &differs), S_OK);
  EXPECT_EQ(differs, 1);
  Delete(f1Again);

  // Save and load back.
  CComPtr<IQXDriveFileOperations> files2 = Make<IQXDriveFileOperations>(CLSID_QXDriveFileOperations);
  CComBSTR saved(u"C:\\Users\\saved.drv");
  // Drive C: is the folder "C" below the test root, so C:\Users\saved.drv becomes
  // C/Users/saved.drv there. The folder has to exist before the save.
  std::filesystem::create_directories(std::filesystem::path(root_.path()) / "C" / "Users");
  ASSERT_EQ(files2->SaveUserDataFile(f3, saved), S_OK);
  // Saving also moves the instance to the new file: its path of kind 2 changes from the file it
  // was loaded from to the one just written.
  ASSERT_EQ(schema_->GetPath(f3, 2, &path), S_OK);
  EXPECT_EQ(Text(path), "C:\\Users\\saved.drv");
  LONG again = 0;
  ASSERT_EQ(load(saved, &again), S_OK);
  EXPECT_EQ(Definition(again), Definition(f3));
  LONG him = 0, himAgain = 0;
  // Port 1 is where F3 has its attached device, so the check covers the child of the tree as well
  // as the host.
  schema_->GetPortSchemaInstance(f3, 1, &him);
  schema_->GetPortSchemaInstance(again, 1, &himAgain);
  EXPECT_EQ(Definition(himAgain), Definition(him));

  // A file that is not there, or is not a drive file, makes no tree.
  LONG none = 0;
  EXPECT_EQ(load(u"C:\\Users\\missing.drv", &none), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  {
    // The inner block closes the stream, which flushes the text to disk before the load reads it.
    // The content is well-formed XML with a device in it, so the refusal is not a matter of
    // syntax.
    std::ofstream bad(std::filesystem::path(root_.path()) / "C" / "Users" / "bad.drv");
    bad << "<DriveFile version=\"1\"><Device family=\"20\"/></DriveFile>";
  }
  EXPECT_EQ(load(u"C:\\Users\\bad.drv", &none), E_INVALIDARG);
  EXPECT_EQ(none, 0);
  // Just the hosts are listed, because deleting a host takes its attached devices with it.
  for (LONG host : {f1, f2, f3, f4, again}) Delete(host);
}

}  // namespace
}  // namespace drivedb::testing

namespace drivedb::testing {
namespace {

// The rating table of the rating-coded drive: voltages with their duty values, special options, duty-mode
// names, variants, the rating chosen by selections and its texts.
// Each export names its format on the first line, then lists the parameters of the main table in number order
// with the values the instance holds; an unknown instance or an empty path writes nothing.
TEST_F(SchemaTest, ExportsWriteTheirFormatAndTheParameters) {
  CComPtr<IQXDriveFileOperations> files = Make<IQXDriveFileOperations>(CLSID_QXDriveFileOperations);
  CComPtr<IQXDriveParameter> parameters = Make<IQXDriveParameter>(CLSID_QXDriveParameter);
  LONG drive = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &drive), S_OK);
  ASSERT_EQ(parameters->SetParameterValue(drive, 1, 123), S_OK);
  const std::filesystem::path folder = std::filesystem::path(root_.path()) / "C" / "Exports";
  std::filesystem::create_directories(folder);
  using Export = HRESULT (STDMETHODCALLTYPE IQXDriveFileOperations::*)(LONG, BSTR);
  // The four exports share one signature, so a pointer to member function lets a single loop run
  // the same checks on each.
  struct Case {
    Export call;
    const char* file;
    const char* format;
  };
  const Case cases[] = {{&IQXDriveFileOperations::ExportOldKRTM32File, "d.hdr", "HDR"},
                        {&IQXDriveFileOperations::ExportSkelbrookFile, "d.dep", "DEP"},
                        {&IQXDriveFileOperations::ExportCSFFile, "d.csf", "CSF"},
                        {&IQXDriveFileOperations::ExportCSVFile, "d.csv", "CSV"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const CComBSTR path(kpl::Utf16FromUtf8(std::string("C:\\Exports\\") + c.file).c_str());
    // The raw pointer is taken out of the smart pointer because ->* works on a plain pointer and
    // CComPtr does not provide that operator.
    ASSERT_EQ((files.p->*c.call)(drive, path), S_OK);
    std::ifstream in(folder / c.file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, c.format);
    std::getline(in, line);
    // The fields are number, name and value. The value is the raw 123 that was set, not the 12.3
    // Hz a user would see.
    EXPECT_EQ(line, "1,Output Frequency,123");
    EXPECT_EQ((files.p->*c.call)(987654, path), E_INVALIDARG);
    EXPECT_EQ((files.p->*c.call)(drive, empty_), E_INVALIDARG);
  }
  Delete(drive);
}

// An export or a drive file written over an existing file that cannot be written whole (a file size limit stops
// it half way, as a full disk or a kill would) fails and leaves the existing file as it was, never cut short.
TEST_F(SchemaTest, AFileThatCannotBeWrittenWholeLeavesTheOldFile) {
  CComPtr<IQXDriveFileOperations> files = Make<IQXDriveFileOperations>(CLSID_QXDriveFileOperations);
  LONG drive = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &drive), S_OK);
  const std::filesystem::path folder = std::filesystem::path(root_.path()) / "C" / "Exports";
  std::filesystem::create_directories(folder);
  using Write = HRESULT (STDMETHODCALLTYPE IQXDriveFileOperations::*)(LONG, BSTR);
  // Saving a drive file has the same signature as the exports, so it goes through the same loop
  // and must keep the same promise.
  const std::pair<Write, const char*> cases[] = {{&IQXDriveFileOperations::ExportOldKRTM32File, "d.hdr"},
                                                 {&IQXDriveFileOperations::ExportSkelbrookFile, "d.dep"},
                                                 {&IQXDriveFileOperations::ExportCSFFile, "d.csf"},
                                                 {&IQXDriveFileOperations::ExportCSVFile, "d.csv"},
                                                 {&IQXDriveFileOperations::SaveUserDataFile, "d.drv"}};
  const std::string previous = "the previous file\n";
  for (const auto& [call, name] : cases) {
    SCOPED_TRACE(name);
    // The temporary stream closes at the end of the statement, so the old content is complete on
    // disk before the limit is lowered.
    std::ofstream(folder / name, std::ios::binary) << previous;
    const CComBSTR path(kpl::Utf16FromUtf8(std::string("C:\\Exports\\") + name).c_str());
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    // Just the soft limit is lowered, since a process may raise that again up to its hard limit.
    // At 8 bytes it is shorter than the 18 bytes of the old file.
    small.rlim_cur = 8;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the server can report.
    const auto handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for the whole process and
    // could also cut off the test's own output to a file.
    const HRESULT hr = (files.p->*call)(drive, path);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, handler);
    EXPECT_TRUE(FAILED(hr));
    std::ifstream in(folder / name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), previous);
  }
  // The folder is searched after all five cases, so a partial file left behind under a ".saving."
  // name by one of them is found here.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().string().find(".saving."), std::string::npos) << entry.path();
  Delete(drive);
}

TEST_F(SchemaTest, RatingTableChoosesRatingsBySelections) {
  CComPtr<IQXRatingTable> table = Make<IQXRatingTable>(CLSID_QXRatingTable);
  LONG si = 0, has = -1, code = 0, options = -1;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, 0, 0, 0, 3, 1, &si), S_OK);
  BSTR text = nullptr, second = nullptr, third = nullptr;
  ASSERT_EQ(table->GetRatingCodeList(si, &text), S_OK);
  // Each group begins with the number of fields that follow: 4 covers "400" and its three duty
  // values, 3 covers "480", "1.8" and an empty duty value. The empty field explains the double
  // semicolon and has to be counted.
  EXPECT_EQ(Text(text), "4;400;2.1;1.5;2.5;3;480;1.8;;");
  // The duties text is the part of the 480 group that follows the voltage, the empty value
  // included.
  CComBSTR v480(u"480"), v400(u"400"), none(u"None"), sto(u"STO"), duties(u"1.8;;");
  ASSERT_EQ(table->GetSpecialOptionsListV2(si, 0, v480, duties, &text), S_OK);
  EXPECT_EQ(Text(text), "None;STO;");
  ASSERT_EQ(table->GetDutyModeNames(si, 0, &text, &second), S_OK);
  EXPECT_EQ(Text(text), "Normal Duty;Heavy Duty;Light Duty;");
  EXPECT_EQ(Text(second), "Std;Ext;");
  ASSERT_EQ(table->HasDutyModeVariants(si, 0, v480, duties, sto, &has), S_OK);
  EXPECT_EQ(has, 1);
  ASSERT_EQ(table->HasDutyModeVariants(si, 0, v400, duties, none, &has), S_OK);
  EXPECT_EQ(has, 0);
  // The selections lead to a code and an options number together, here 23 and 1. The same pair is
  // made active further down.
  ASSERT_EQ(table->GetRatingCodeFromSelections(si, 0, v480, duties, sto, 1, 1, &code, &options), S_OK);
  EXPECT_EQ(std::make_pair(code, options), std::make_pair(23, 1));
  ASSERT_EQ(table->GetRatingCodeFromSelections(si, 0, v400, duties, none, 0, 2, &code, &options), S_OK);
  EXPECT_EQ(code, 12);  // duty index 1
  // STO is offered for 480 but not for 400, and a selection without a rating is an error and not a
  // code of 0.
  EXPECT_EQ(table->GetRatingCodeFromSelections(si, 0, v400, duties, sto, 0, 0, &code, &options), E_INVALIDARG);
  ASSERT_EQ(table->GetRatingTexts(si, 0, 22, 0, &text, &second, &third), S_OK);
  EXPECT_EQ(Text(text), "480V 1.8A ND STO");
  EXPECT_EQ(Text(second), "C-480-018-S");
  Text(third);
  ASSERT_EQ(schema_->SetActiveRatingOffline(si, 23, 255, 1), S_OK);
  // Reads the selections back from the active rating: code 23 with options 1 gives 480, Normal
  // Duty and STO, the voltage and option it was chosen by above.
  ASSERT_EQ(schema_->GetActiveSpecialOption(si, &text, &second, &third), S_OK);
  EXPECT_EQ(Text(text), "480");
  EXPECT_EQ(Text(second), "Normal Duty");
  EXPECT_EQ(Text(third), "STO");
  LONG plain = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &plain), S_OK);
  ASSERT_EQ(table->GetRatingCodeList(plain, &text), S_OK);
  EXPECT_EQ(Text(text), "");  // a drive without ratings has an empty table
  // For a drive without ratings the table reads as empty with S_OK, but asking for its active
  // option is an error.
  EXPECT_EQ(schema_->GetActiveSpecialOption(plain, &text, &second, &third), E_INVALIDARG);
  Delete(si);
  Delete(plain);
}

}  // namespace
}  // namespace drivedb::testing
