// The server's tools, files and wizards: declared in full, built with the page and comparison work that uses
// them. The file group has no operation.
#include "core/DriveFile.h"
#include "core/Text.h"
#include "server/DatabaseFiles.h"
#include "server/Files.h"
#include "server/ObjectBase.h"

namespace drivedb {
namespace {

class ATL_NO_VTABLE CPathBrowser : public CServerObject<CPathBrowser, &CLSID_QXDrivePathBrowser, IQXDrivePathBrowser> {
  DDB_OBJECT("IQXDrivePathBrowser", u"QXDrivePathBrowser Class")
  // Answers what the test scripted or queued, else the user's choice the host set, else the network's first
  // drive; shows nothing.
  STDMETHOD(GetCompletePathToTargetHWND)(LONG hwnd, BSTR* path, BSTR* second, LONG* detail, LONG one1,
                                         LONG one2) override {
    DDB_CALL(hwnd, path != nullptr ? Arg(*path) : Arg("<null>"), Out(second), Out(detail), one1, one2);
    if (path == nullptr || detail == nullptr) return call.Finish(E_POINTER);
    const test::BrowserAnswer answer = Server::Instance().TakeBrowserAnswer();
    *detail = answer.detail;
    if (FAILED(answer.hr)) return call.Finish(answer.hr);
    SysFreeString(*path);
    *path = NewBstr(answer.path);
    if (second != nullptr) {
      SysFreeString(*second);
      *second = NewBstr(u"");
    }
    return call.Finish(answer.hr, {answer.path, answer.detail});
  }
};

class ATL_NO_VTABLE COfflineFile
    : public CServerObject<COfflineFile, &CLSID_QXOfflineFileInterface, IQXOfflineFileInterface> {
  DDB_OBJECT("IQXOfflineFileInterface", u"QXOfflineFileInterface Class")
  STDMETHOD(GetDeviceInfo_New)(BSTR databaseFile, BSTR* location) override {
    DDB_CALL(databaseFile);
    if (location == nullptr) return call.Finish(E_POINTER);
    std::u16string path;
    const HRESULT hr = DeviceInfoFile(call.model().catalogue(), std::u16string(View(databaseFile)), &path);
    if (SUCCEEDED(hr)) *location = NewBstr(path);
    return call.Finish(hr, {path});
  }
};

class ATL_NO_VTABLE CFileGroup : public CServerObject<CFileGroup, &CLSID_QXDriveFileGroup, IQXDriveFileGroup> {
  DDB_OBJECT("IQXDriveFileGroup", u"QXDriveFileGroup Class")
};

HRESULT WriteExport(Call& call, LONG si, BSTR path, std::string_view format) {
  const std::u16string file(View(path));
  if (file.empty()) return E_INVALIDARG;
  std::string text;
  if (const HRESULT hr = call.model().ExportText(si, format, &text); FAILED(hr)) return hr;
  if (!WriteWholeFile(file, text)) {
    const DWORD error = GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  return S_OK;
}

class ATL_NO_VTABLE CFileOperations
    : public CServerObject<CFileOperations, &CLSID_QXDriveFileOperations, IQXDriveFileOperations> {
  DDB_OBJECT("IQXDriveFileOperations", u"QXDriveFileOperations Class")
  // The exports write the format's name on the first line, then the instance's parameters.
  STDMETHOD(ExportOldKRTM32File)(LONG si, BSTR path) override {
    DDB_CALL(si, path);
    return call.Finish(WriteExport(call, si, path, "HDR"));
  }
  STDMETHOD(ExportSkelbrookFile)(LONG si, BSTR path) override {
    DDB_CALL(si, path);
    return call.Finish(WriteExport(call, si, path, "DEP"));
  }
  STDMETHOD(ExportCSFFile)(LONG si, BSTR path) override {
    DDB_CALL(si, path);
    return call.Finish(WriteExport(call, si, path, "CSF"));
  }
  STDMETHOD(ExportCSVFile)(LONG si, BSTR path) override {
    DDB_CALL(si, path);
    return call.Finish(WriteExport(call, si, path, "CSV"));
  }
  // Writes the tree of `si` as a drive file that a kind-5 creation loads; the tree's storage path becomes it.
  STDMETHOD(SaveUserDataFile)(LONG si, BSTR path) override {
    DDB_CALL(si, path);
    const std::u16string file(View(path));
    if (file.empty()) return call.Finish(E_INVALIDARG);
    DriveFileData data;
    const HRESULT hr = call.model().TreeData(si, &data);
    if (FAILED(hr)) return call.Finish(hr);
    if (!WriteWholeFile(file, FormatDriveFile(data))) {
      const DWORD error = GetLastError();
      return call.Finish(error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL);
    }
    return call.Finish(call.model().SetPath(si, 2, file));
  }
};

// A tool opened on a device: it shows nothing, changes nothing and answers result 1; a device the server does
// not know is refused. Its record keeps the arguments, which is what tests of the launchers read.
HRESULT OpenToolOn(Call& call, LONG si, LONG* result) {
  if (call.model().Find(si) == nullptr) return call.Finish(E_INVALIDARG);
  if (result != nullptr) *result = 1;
  return call.Finish(S_OK, {LONG{1}});
}

// A modeless window opened on a device: its window reports to `hwnd` when a test fires its events.
HRESULT OpenModelessTool(Call& call, LONG si, LONG hwnd) {
  const HRESULT hr = OpenToolOn(call, si, nullptr);
  if (SUCCEEDED(hr)) Server::Instance().NoteToolWindow(false, hwnd);
  return hr;
}

// The separator of the browser's list texts (the ASCII unit separator).
constexpr char16_t kWizardFieldEnd = u'\x1F';

std::u16string EncodeWizardList(const std::vector<WizardDef>& wizards) {
  std::u16string text = u"1";
  text += kWizardFieldEnd;
  for (const char c : std::to_string(wizards.size())) text += static_cast<char16_t>(c);
  text += kWizardFieldEnd;
  for (const WizardDef& wizard : wizards)
    for (const std::u16string* field : {&wizard.assyFile, &wizard.className, &wizard.description, &wizard.operation}) {
      text += *field;
      text += kWizardFieldEnd;
    }
  return text;
}

// The first three fields of a scripted choice ("" for those missing).
std::vector<std::u16string> SplitWizardChoice(const std::u16string& text) {
  std::vector<std::u16string> fields(3);
  size_t start = 0;
  for (std::u16string& field : fields) {
    const size_t end = text.find(kWizardFieldEnd, start);
    if (start >= text.size()) break;
    field = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return fields;
}

void ReplaceBstr(BSTR* out, const std::u16string& text) {
  SysFreeString(*out);
  *out = NewBstr(text);
}

// The wizard browser: it shows nothing and runs no wizard. Its lists come from the device data (or a test's
// script); the browser's choice and the launch result answer from the test's queues. Every call records the
// 1041/1043 state, which is what a launch must be bracketed by.
class ATL_NO_VTABLE CWizardBrowser
    : public CServerObject<CWizardBrowser, &CLSID_WizardBrowseGantrell, IWizardBrowseGantrell> {
  DDB_OBJECT("IWizardBrowseGantrell", u"WizardBrowseGantrell Class")
  STDMETHOD(Load)() override {
    DDB_CALL();
    return call.Finish(S_OK);
  }
  STDMETHOD(SetLocale)(LONG lcid) override {
    DDB_CALL(lcid);
    return call.Finish(S_OK);
  }
  STDMETHOD(GetListOfWizards)(LONG si, LONG three, LONG zero, BSTR* list) override {
    DDB_CALL(si, three, zero, Out(list));
    if (list == nullptr) return call.Finish(E_POINTER);
    std::u16string text;
    if (const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiWizardList)) {
      if (FAILED(answer->hr)) return call.Finish(answer->hr);
      text = answer->text;
    } else {
      std::vector<WizardDef> wizards;
      const HRESULT hr = call.model().Wizards(si, &wizards);
      if (FAILED(hr)) return call.Finish(hr);
      text = EncodeWizardList(wizards);
    }
    ReplaceBstr(list, text);
    return call.Finish(S_OK, {text});
  }
  STDMETHOD(ListWizardsHWND)(LONG hwnd, LONG si, LONG three, LONG zero1, LONG zero2, BSTR* assyFile,
                             BSTR* className, BSTR* description, LONG* result) override {
    DDB_CALL(hwnd, si, three, zero1, zero2, Out(assyFile), Out(className), Out(description), Out(result));
    if (assyFile == nullptr || className == nullptr || description == nullptr || result == nullptr)
      return call.Finish(E_POINTER);
    std::vector<std::u16string> chosen(3);
    LONG chosenResult = 1;
    if (const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiWizardBrowser)) {
      if (FAILED(answer->hr)) return call.Finish(answer->hr);
      chosen = SplitWizardChoice(answer->text);
      chosenResult = answer->value;
    } else {
      std::vector<WizardDef> wizards;
      const HRESULT hr = call.model().Wizards(si, &wizards);
      if (FAILED(hr)) return call.Finish(hr);
      if (wizards.empty()) {
        chosenResult = 0;
      } else {
        chosen = {wizards.front().assyFile, wizards.front().className, wizards.front().description};
      }
    }
    ReplaceBstr(assyFile, chosen[0]);
    ReplaceBstr(className, chosen[1]);
    ReplaceBstr(description, chosen[2]);
    *result = chosenResult;
    return call.Finish(S_OK, {chosen[0], chosen[1], chosen[2], chosenResult});
  }
  STDMETHOD(LaunchWizardHWND)(LONG hwnd, LONG si, BSTR assyFile, BSTR className, LONG zero, LONG* result) override {
    DDB_CALL(hwnd, si, assyFile, className, zero, Out(result));
    if (result == nullptr) return call.Finish(E_POINTER);
    if (call.model().Find(si) == nullptr) return call.Finish(E_INVALIDARG);
    LONG launched = 1;
    if (const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiWizardLaunch)) {
      if (FAILED(answer->hr)) return call.Finish(answer->hr);
      launched = answer->value;
    }
    *result = launched;
    return call.Finish(S_OK, {launched});
  }
};

class ATL_NO_VTABLE CDiagramWrapper
    : public CServerObject<CDiagramWrapper, &CLSID_QXDriveDiagramWrapper, IQXDriveDiagramWrapper> {
  DDB_OBJECT("IQXDriveDiagramWrapper", u"QXDriveDiagramWrapper Class")
  // Takes the device whose ports it answers for; a device the server does not know is refused.
  STDMETHOD(Initialize)(LONG si, LONG workingSi, LONG zero) override {
    DDB_CALL(si, workingSi, zero);
    LONG ignored = 0;
    const HRESULT hr = call.model().HasDiagrams(si, 0, &ignored);
    if (SUCCEEDED(hr)) host_ = si;
    return call.Finish(hr);
  }
  STDMETHOD(HasDiagrams)(LONG port, LONG* has) override {
    DDB_CALL(port, Out(has));
    if (has == nullptr) return call.Finish(E_POINTER);
    if (host_ == 0) return call.Finish(E_UNEXPECTED);
    const HRESULT hr = call.model().HasDiagrams(host_, port, has);
    return call.Finish(hr, {SUCCEEDED(hr) ? *has : LONG{0}});
  }
  STDMETHOD(SetLocale)(LONG lcid) override {
    DDB_CALL(lcid);
    return call.Finish(S_OK);
  }
  STDMETHOD(SetSchemaInstance)(LONG workingSi) override {
    DDB_CALL(workingSi);
    return call.Finish(S_OK);
  }
  STDMETHOD(SetTitle)(BSTR moduleName) override {
    DDB_CALL(moduleName);
    return call.Finish(S_OK);
  }
  // The diagram window opens nowhere; only a wrapper that was initialised on a device opens.
  STDMETHOD(Open)(LONG hwnd) override {
    DDB_CALL(hwnd);
    if (host_ == 0) return call.Finish(E_UNEXPECTED);
    Server::Instance().NoteToolWindow(true, hwnd);
    return call.Finish(S_OK);
  }
  // Nothing is open until the diagrams are built: closing always succeeds.
  STDMETHOD(Close)() override {
    DDB_CALL();
    return call.Finish(S_OK);
  }

 private:
  LONG host_ = 0;
};

// The keying choices handed to the device properties dialog as the log shows them: "{0,1}", "<null>" for none.
Arg KeyingChoicesArg(SAFEARRAY* choices) {
  if (choices == nullptr) return Arg("<null>");
  LONG low = 0, high = -1;
  if (SafeArrayGetDim(choices) != 1 || FAILED(SafeArrayGetLBound(choices, 1, &low)) ||
      FAILED(SafeArrayGetUBound(choices, 1, &high)))
    return Arg("<unreadable>");
  std::string text = "{";
  for (LONG i = low; i <= high; ++i) {
    LONG value = 0;
    if (FAILED(SafeArrayGetElement(choices, &i, &value))) return Arg("<unreadable>");
    text += (i == low ? "" : ",") + std::to_string(value);
  }
  return Arg((text + "}").c_str());
}

// The device properties dialog: it shows nothing. The queued answer (else OK with nothing changed) gives the
// result, the user's new values, an optional move of the device to an empty port (applied here, its single
// action the result text) and optional new configuration texts of the device.
class ATL_NO_VTABLE CDriveProperties
    : public CServerObject<CDriveProperties, &CLSID_QXDriveProperties, IQXDriveProperties> {
  DDB_OBJECT("IQXDriveProperties", u"QXDriveProperties Class")
  STDMETHOD(OpenDrivePropertiesDlg)(LONG si, LONG workingSi, LONG port, LONG pageFlags, LONG mode, LONG hwnd,
                                    BSTR title, SAFEARRAY* keyingChoices, LONG* keyingChoice, LONG adcMode,
                                    LONG* adcEnabled, LONG notHostDevice, LONG* failDriveConnection,
                                    LONG* safetyValue, LONG* result) override {
    // The safety value is never logged in clear.
    DDB_CALL(si, workingSi, port, pageFlags, mode, hwnd, title, KeyingChoicesArg(keyingChoices), Out(keyingChoice), adcMode,
             Out(adcEnabled), notHostDevice, Out(failDriveConnection),
             safetyValue != nullptr ? Arg::Redacted() : Arg("<null>"), Out(result));
    if (keyingChoice == nullptr || adcEnabled == nullptr || failDriveConnection == nullptr || safetyValue == nullptr ||
        result == nullptr)
      return call.Finish(E_POINTER);
    const LONG device = DeviceOfDialog(call.model(), si, port);
    if (device == 0) return call.Finish(E_INVALIDARG);
    resultText_.clear();
    const test::DevicePropertiesAnswer answer = Server::Instance().TakeDevicePropertiesAnswer().value_or(
        test::DevicePropertiesAnswer{});
    if (FAILED(answer.hr)) return call.Finish(answer.hr);
    *result = answer.result;
    if (answer.result != 2) {
      *keyingChoice = answer.keyingChoice.value_or(*keyingChoice);
      *adcEnabled = answer.adcEnabled.value_or(*adcEnabled);
      *failDriveConnection = answer.failDriveConnection.value_or(*failDriveConnection);
      *safetyValue = answer.safetyValue.value_or(*safetyValue);
      LONG status = 0;
      for (const auto& [type, text] :
           {std::pair{LONG{3017}, &answer.firstDataText}, std::pair{LONG{3018}, &answer.secondDataText}})
        if (*text && FAILED(call.model().SetGeneric(device, type, **text, 0, &status))) return call.Finish(E_FAIL);
      if (answer.movedTo != 0) {
        const std::u16string refusal = MoveRefusal(call.model(), device, answer.movedTo);
        HRESULT hr = refusal.empty() ? call.model().MoveAttachedDevice(device, answer.movedTo, &resultText_) : E_FAIL;
        if (FAILED(hr)) {
          Server::Instance().NoteRefusedAnswer(
              u"move " + Number16(answer.movedTo) + u": " +
              (refusal.empty() ? std::u16string(u"the device could not be moved") : refusal) +
              u"; nothing moved");
          return call.Finish(hr);
        }
      }
    }
    return call.Finish(S_OK, {*keyingChoice, *adcEnabled, *failDriveConnection, Arg::Redacted(), *result});
  }
  STDMETHOD(GetResultText)(BSTR* text) override {
    DDB_CALL(Out(text));
    if (text == nullptr) return call.Finish(E_POINTER);
    *text = NewBstr(resultText_);
    return call.Finish(S_OK, {resultText_});
  }

 private:
  // Why the device cannot move to `toPort`, or "" when nothing stands in the way: the dialog offers only the
  // empty ports of the device's host.
  static std::u16string MoveRefusal(const Model& model, LONG device, LONG toPort) {
    const SchemaInstance* moved = model.Find(device);
    const SchemaInstance* host = moved != nullptr ? model.Find(moved->parent) : nullptr;
    if (moved == nullptr || host == nullptr) return u"the dialog is of the drive itself, which sits at no port";
    if (moved->port == toPort) return u"the device is at port " + Number16(toPort) + u" already";
    if (toPort < 0 || toPort >= static_cast<LONG>(host->ports.size())) return {};
    const LONG holder = host->ports[toPort];
    if (holder == 0) return {};
    std::u16string name;
    if (FAILED(model.Text(holder, 15, &name))) name.clear();
    return u"port " + Number16(toPort) + u" holds " + (name.empty() ? u"a device" : name) + u" (instance " +
           Number16(holder) + u")";
  }

  // The device the dialog opens on: the host's device at the port, or the instance itself.
  static LONG DeviceOfDialog(const Model& model, LONG si, LONG port) {
    const SchemaInstance* instance = model.Find(si);
    if (instance == nullptr) return 0;
    if (port >= 1 && port < static_cast<LONG>(instance->ports.size()) && instance->ports[port] != 0)
      return instance->ports[port];
    return si;
  }

  std::u16string resultText_;
};

// The one-parameter editor: it shows nothing. A queued answer is the value the user entered, written to the
// instance as a parameter write is (its registrations hear of it); without one the value stays as it is.
HRESULT EditOneParameter(Call& call, LONG si, LONG parameter, bool virtualTable) {
  const SchemaInstance* instance = call.model().Find(si);
  if (instance == nullptr) return call.Finish(E_INVALIDARG);
  const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiParameterEditor);
  if (!answer) return call.Finish(S_OK);
  if (FAILED(answer->hr)) return call.Finish(answer->hr);
  const HRESULT hr = call.model().SetParameterValue(si, virtualTable, parameter, answer->value);
  if (SUCCEEDED(hr))
    Server::Instance().EchoWrite(si, instance->Templ().NotificationType(instance->identity.config, virtualTable,
                                                                        parameter),
                                 {parameter, answer->value, 0, {}, {}});
  return call.Finish(hr, {answer->value});
}

class ATL_NO_VTABLE CParmProperties
    : public CServerObject<CParmProperties, &CLSID_QXDriveParmProperties, IQXDriveParmProperties> {
  DDB_OBJECT("IQXDriveParmProperties", u"QXDriveParmProperties Class")
  STDMETHOD(EditParameter)(LONG si, LONG workingSi, LONG parameter) override {
    DDB_CALL(si, workingSi, parameter);
    return EditOneParameter(call, si, parameter, false);
  }
  STDMETHOD(EditVirtualParameter)(LONG si, LONG workingSi, LONG parameter) override {
    DDB_CALL(si, workingSi, parameter);
    return EditOneParameter(call, si, parameter, true);
  }
  // The modeless windows open nowhere; nothing is posted back until a test makes a tool report.
  STDMETHOD(OpenParameterList)(LONG si, LONG workingSi, LONG fileNumber, LONG groupNumber, LONG one,
                               BSTR moduleName, BSTR projectPath, LONG one2, LONG hwnd) override {
    DDB_CALL(si, workingSi, fileNumber, groupNumber, one, moduleName, projectPath, one2, hwnd);
    return OpenModelessTool(call, si, hwnd);
  }
  STDMETHOD(OpenSecondDataTable)(LONG si, LONG workingSi, LONG fileNumber, LONG groupNumber, LONG one,
                                 BSTR moduleName, BSTR projectPath, LONG one2, LONG hwnd) override {
    DDB_CALL(si, workingSi, fileNumber, groupNumber, one, moduleName, projectPath, one2, hwnd);
    return OpenModelessTool(call, si, hwnd);
  }
  STDMETHOD(OpenDiagnosticItems)(LONG si, LONG workingSi, BSTR moduleName, BSTR projectPath, LONG one,
                                 LONG hwnd) override {
    DDB_CALL(si, workingSi, moduleName, projectPath, one, hwnd);
    return OpenModelessTool(call, si, hwnd);
  }
  STDMETHOD(SetEmbeddedConfiguration)(LONG value) override {
    DDB_CALL(value);
    return call.Finish(S_OK);
  }
};

class ATL_NO_VTABLE CAlarm : public CServerObject<CAlarm, &CLSID_QXDriveAlarm, IQXDriveAlarm> {
  DDB_OBJECT("IQXDriveAlarm", u"QXDriveAlarm Class")
  STDMETHOD(OpenAlarmDlg)(LONG si, LONG zero, BSTR moduleName, LONG* result) override {
    DDB_CALL(si, zero, moduleName, Out(result));
    return OpenToolOn(call, si, result);
  }
  STDMETHOD(OpenEventDlg)(LONG hostSi, LONG zero, BSTR moduleName, LONG port, LONG* result) override {
    DDB_CALL(hostSi, zero, moduleName, port, Out(result));
    return OpenToolOn(call, hostSi, result);
  }
};

class ATL_NO_VTABLE CNvs : public CServerObject<CNvs, &CLSID_QXDriveNVS, IQXDriveNVS> {
  DDB_OBJECT("IQXDriveNVS", u"QXDriveNVS Class")
  STDMETHOD(OpenNVSDlgModalParent)(LONG si, LONG zero, LONG* result, LONG hwnd, BSTR moduleName) override {
    DDB_CALL(si, zero, Out(result), hwnd, moduleName);
    return OpenToolOn(call, si, result);
  }
};

class ATL_NO_VTABLE CDataLinksTool : public CServerObject<CDataLinksTool, &CLSID_QXDriveDataLinks, IQXDriveDataLinks> {
  DDB_OBJECT("IQXDriveDataLinks", u"QXDriveDataLinks Class")
  STDMETHOD(OpenDatalinkSetupDlg)(LONG si, LONG zero, LONG hwnd, LONG* result) override {
    DDB_CALL(si, zero, hwnd, Out(result));
    return OpenToolOn(call, si, result);
  }
};

class ATL_NO_VTABLE CFennick : public CServerObject<CFennick, &CLSID_QXFennick, IQXFennick> {
  DDB_OBJECT("IQXFennick", u"QXFennick Class")
  STDMETHOD(TxqTitleOpenFennickSetupDlg)(LONG si, LONG zero, LONG hwnd, BSTR moduleName, LONG* result) override {
    DDB_CALL(si, zero, hwnd, moduleName, Out(result));
    return OpenToolOn(call, si, result);
  }
};

class ATL_NO_VTABLE CVeltrane : public CServerObject<CVeltrane, &CLSID_QXDriveVeltrane, IQXDriveVeltrane> {
  DDB_OBJECT("IQXDriveVeltrane", u"QXDriveVeltrane Class")
  STDMETHOD(TxqOpenVeltraneSetupDlg)(LONG si, LONG zero, LONG hwnd, LONG* result) override {
    DDB_CALL(si, zero, hwnd, Out(result));
    return OpenToolOn(call, si, result);
  }
};

// The embedded logic editor: it opens nowhere. It takes its window and messages from the table it is given
// (two bytes to a unit, little-endian: the window's id at byte 4, event kind n + 1's message at 12 + 16 n); a
// table shorter than 136 bytes is refused. After it reported, its changed flag and result answer from the
// test's queue, by default unchanged with the device's data as it is.
class ATL_NO_VTABLE CFnkAccess : public CServerObject<CFnkAccess, &CLSID_QXDeviceFNKAccess, IQXDeviceFNKAccess> {
  DDB_OBJECT("IQXDeviceFNKAccess", u"QXDeviceFNKAccess Class")
  static constexpr UINT kTableUnits = 68;
  static uint32_t TableWord(BSTR table, int byteOffset) {
    const int unit = byteOffset / 2;
    return static_cast<uint32_t>(table[unit]) | (static_cast<uint32_t>(table[unit + 1]) << 16);
  }
  STDMETHOD(OpenEditor)(LONG si, BSTR notificationTable, LONG one) override {
    DDB_CALL(si, LONG(SysStringLen(notificationTable)), one);
    if (notificationTable == nullptr || SysStringLen(notificationTable) < kTableUnits) return call.Finish(E_INVALIDARG);
    if (call.model().Find(si) == nullptr) return call.Finish(E_INVALIDARG);
    Server::Instance().NoteEditorTable(static_cast<LONG>(TableWord(notificationTable, 4)),
                                       TableWord(notificationTable, 12 + 16 * 1), TableWord(notificationTable, 12 + 16 * 3));
    answer_ = Server::Instance().TakeUiAnswer(test::kUiLogicEditor);
    return call.Finish(S_OK);
  }
  STDMETHOD(IsChanged)(LONG si, LONG* changed) override {
    DDB_CALL(si, Out(changed));
    if (changed == nullptr) return call.Finish(E_POINTER);
    if (answer_ && FAILED(answer_->hr)) return call.Finish(answer_->hr);
    *changed = answer_ ? answer_->value : 0;
    return call.Finish(S_OK, {*changed});
  }
  STDMETHOD(GetState)(LONG si, LONG* state) override {
    DDB_CALL(si, Out(state));
    if (state == nullptr) return call.Finish(E_POINTER);
    *state = 0;
    return call.Finish(S_OK, {LONG{0}});
  }
  STDMETHOD(GetResult)(LONG si, BSTR table, LONG* count, BSTR* text) override {
    DDB_CALL(si, LONG(SysStringLen(table)), Out(count), Out(text));
    if (count == nullptr || text == nullptr) return call.Finish(E_POINTER);
    std::u16string result;
    if (answer_ && answer_->value != 0) {
      result = answer_->text;
    } else {
      LONG size = 0;
      const HRESULT hr = call.model().GetHelpData(si, &size, &result);
      if (FAILED(hr)) return call.Finish(hr);
    }
    *count = static_cast<LONG>(result.size() * 2);
    ReplaceBstr(text, result);
    return call.Finish(S_OK, {*count});
  }

 private:
  std::optional<test::UiAnswer> answer_;
};

class ATL_NO_VTABLE CAdcAuditor
    : public CServerObject<CAdcAuditor, &CLSID_QXAdcAuditorWizardWrapper, IQXAdcAuditorWizardWrapper> {
  DDB_OBJECT("IQXAdcAuditorWizardWrapper", u"QXAdcAuditorWizardWrapper Class")
  // The auditor wizard: it shows nothing and answers from the test's queue, else leaves the settings unchanged.
  // The settings carry safety passwords: they are logged redacted, in and out.
  STDMETHOD(RunAuditor)(LONG hwnd, LONG workingSi, LONG workingSi2, LONG onlineSi, BSTR* settings,
                        LONG commModulePort, LONG readOnly, LONG* changed) override {
    DDB_CALL(hwnd == 0 ? Arg("no window") : Arg(hwnd), workingSi, workingSi2, onlineSi,
             settings != nullptr ? Arg::Redacted() : Arg("<null>"), commModulePort, readOnly, Out(changed));
    if (settings == nullptr || changed == nullptr) return call.Finish(E_POINTER);
    const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiAdcAuditor);
    if (!answer) {
      *changed = 0;
      return call.Finish(S_OK, {Arg::Redacted(), LONG{0}});
    }
    if (SUCCEEDED(answer->hr)) {
      SysFreeString(*settings);
      *settings = NewBstr(answer->text);
      *changed = answer->value;
    }
    return call.Finish(answer->hr, {Arg::Redacted(), answer->value});
  }
};

}  // namespace

DDB_REGISTER_OBJECT(CLSID_QXDrivePathBrowser, CPathBrowser)
DDB_REGISTER_OBJECT(CLSID_QXOfflineFileInterface, COfflineFile)
DDB_REGISTER_OBJECT(CLSID_QXDriveFileGroup, CFileGroup)
DDB_REGISTER_OBJECT(CLSID_QXDriveFileOperations, CFileOperations)
DDB_REGISTER_OBJECT(CLSID_WizardBrowseGantrell, CWizardBrowser)
DDB_REGISTER_OBJECT(CLSID_QXDriveDiagramWrapper, CDiagramWrapper)
DDB_REGISTER_OBJECT(CLSID_QXDriveProperties, CDriveProperties)
DDB_REGISTER_OBJECT(CLSID_QXDriveParmProperties, CParmProperties)
DDB_REGISTER_OBJECT(CLSID_QXDriveAlarm, CAlarm)
DDB_REGISTER_OBJECT(CLSID_QXDriveNVS, CNvs)
DDB_REGISTER_OBJECT(CLSID_QXDriveDataLinks, CDataLinksTool)
DDB_REGISTER_OBJECT(CLSID_QXFennick, CFennick)
DDB_REGISTER_OBJECT(CLSID_QXDriveVeltrane, CVeltrane)
DDB_REGISTER_OBJECT(CLSID_QXDeviceFNKAccess, CFnkAccess)
DDB_REGISTER_OBJECT(CLSID_QXAdcAuditorWizardWrapper, CAdcAuditor)

}  // namespace drivedb
