// The schema manager: schema instances and their trees, attributes, generic data, paths and help data. The
// online operations (kind 3 and 5 creations, binding, transfers) come with the simulated devices.
#include "core/DriveFile.h"
#include "core/Text.h"
#include "server/Files.h"
#include "server/ObjectBase.h"

namespace drivedb {
namespace {

class ATL_NO_VTABLE CSchemaManager
    : public CServerObject<CSchemaManager, &CLSID_QXDriveSchemaManager, IQXDriveSchemaManager> {
  DDB_OBJECT("IQXDriveSchemaManager", u"QXDriveSchemaManager Class")

  // ---- creating, finding, validating instances
  STDMETHOD(CreateSchemaInstance)(LONG kind, BSTR source, BSTR* aux, LONG mode, LONG* si, LONG* value,
                                  LONG hwnd) override {
    DDB_CALL(kind, source, aux != nullptr ? Arg(*aux) : Arg("<null>"), mode, hwnd);
    if (si == nullptr || value == nullptr) return call.Finish(E_POINTER);
    if (kind != 1 && kind != 3 && kind != 5) return call.Finish(E_INVALIDARG);
    // Kind 3 (a drive path, every mode builds the same tree) answers 1 when the drive's online tree existed.
    // A drive without a database would need the server's database dialog; the creation fails instead.
    LONG created = 0, existed = 0;
    HRESULT hr = S_OK;
    SetErrorInfo(0, nullptr);  // only this call's refusal is described
    if (kind == 1) hr = call.model().CreateFromKey(View(source), 0, &created);
    else if (kind == 3) hr = call.model().CreateOnline(View(source), &created, &existed);
    else hr = LoadFile(call, source, &created);
    if (FAILED(hr)) return call.Finish(hr);
    *si = created;
    *value = existed;
    return call.Finish(S_OK, {created, existed});
  }

  STDMETHOD(CreateSchemaInstanceV2)(LONG keyForm, BSTR key, BSTR reserved, LONG mode, LONG hostSi, LONG* si,
                                    LONG* value) override {
    DDB_CALL(keyForm, key, reserved, mode, hostSi);
    if (si == nullptr) return call.Finish(E_POINTER);
    if (keyForm != 1) return call.Finish(E_INVALIDARG);
    LONG created = 0;
    const HRESULT hr = call.model().CreateFromKey(View(key), hostSi, &created);
    if (FAILED(hr)) return call.Finish(hr);
    *si = created;
    if (value != nullptr) *value = 0;
    return call.Finish(S_OK, {created});
  }

  STDMETHOD(ExternalCreateSchemaInstance)(LONG brand, LONG language, LONG family, LONG config, LONG customCode,
                                          LONG major, LONG minor, LONG* si) override {
    DDB_CALL(brand, language, family, config, customCode, major, minor);
    return Create(call, {brand, language, family, config, customCode, major, minor}, 0, 0, 0, si);
  }

  STDMETHOD(ExternalCreateSchemaInstanceV2)(LONG brand, LONG language, LONG family, LONG config, LONG customCode,
                                            LONG major, LONG minor, LONG hostSi, LONG* si) override {
    DDB_CALL(brand, language, family, config, customCode, major, minor, hostSi);
    return Create(call, {brand, language, family, config, customCode, major, minor}, 0, 0, hostSi, si);
  }

  STDMETHOD(ExternalCreateSchemaInstanceRating)(LONG brand, LONG language, LONG family, LONG config,
                                                LONG ratingCode, LONG ratingOptions, LONG customCode, LONG major,
                                                LONG minor, LONG* si) override {
    DDB_CALL(brand, language, family, config, ratingCode, ratingOptions, customCode, major, minor);
    return Create(call, {brand, language, family, config, customCode, major, minor}, ratingCode, ratingOptions, 0,
                  si);
  }

  STDMETHOD(ExternalCreateSchemaInstanceRatingV2)(LONG brand, LONG language, LONG family, LONG config,
                                                  LONG ratingCode, LONG ratingOptions, LONG customCode, LONG major,
                                                  LONG minor, LONG hostSi, LONG* si) override {
    DDB_CALL(brand, language, family, config, ratingCode, ratingOptions, customCode, major, minor, hostSi);
    return Create(call, {brand, language, family, config, customCode, major, minor}, ratingCode, ratingOptions,
                  hostSi, si);
  }

  STDMETHOD(FindSchemaInstance)(BSTR name, BSTR reserved, LONG kind, LONG* hostSi) override {
    DDB_CALL(name, reserved, kind);
    if (hostSi == nullptr) return call.Finish(E_POINTER);
    if (kind != 1 && kind != 2) return call.Finish(E_INVALIDARG);
    *hostSi = call.model().FindByPath(View(name), kind);
    return call.Finish(S_OK, {*hostSi});
  }

  STDMETHOD(IsValidSchemaInstance)(LONG si, LONG* valid) override {
    DDB_CALL(si);
    if (valid == nullptr) return call.Finish(E_POINTER);
    *valid = call.model().Find(si) != nullptr ? 1 : 0;
    return call.Finish(S_OK, {*valid});
  }

  STDMETHOD(GetSchemaState)(LONG si, LONG* state) override {
    DDB_CALL(si);
    if (state == nullptr) return call.Finish(E_POINTER);
    // 0 for the server (alive), 1 for a valid instance.
    if (si != 0 && call.model().Find(si) == nullptr) return call.Finish(E_INVALIDARG);
    *state = si == 0 ? 0 : 1;
    return call.Finish(S_OK, {*state});
  }

  // ---- trees
  STDMETHOD(AddAdapterPort)(LONG hostSi, LONG port, LONG si, LONG* value) override {
    DDB_CALL(hostSi, port, si);
    const HRESULT hr = call.model().AddAdapterPort(hostSi, port, si);
    if (SUCCEEDED(hr) && value != nullptr) *value = 0;
    return call.Finish(hr);
  }

  STDMETHOD(RemoveAdapterPort)(LONG hostSi, LONG port) override {
    DDB_CALL(hostSi, port);
    return call.Finish(call.model().RemoveAdapterPort(hostSi, port));
  }

  STDMETHOD(DeleteAdapterPort)(LONG hostSi, LONG port) override {
    DDB_CALL(hostSi, port);
    return call.Finish(call.model().DeleteAdapterPort(hostSi, port));
  }

  STDMETHOD(GetAdapterPortList)(LONG hostSi, BSTR* list) override {
    DDB_CALL(hostSi);
    std::u16string text;
    return FinishText(call, call.model().AdapterPortList(hostSi, &text), text, list);
  }

  STDMETHOD(GetPortSchemaInstance)(LONG hostSi, LONG port, LONG* si) override {
    DDB_CALL(hostSi, port);
    LONG answer = 0;
    const HRESULT hr = call.model().PortSchemaInstance(hostSi, port, &answer);
    return FinishLong(call, hr, answer, si);
  }

  // ---- attributes, flags, texts, definitions
  STDMETHOD(GetDeviceAttribute)(LONG si, LONG id, LONG* value) override {
    DDB_CALL(si, id);
    LONG answer = 0;
    const HRESULT hr = call.model().Attribute(si, id, &answer);
    return FinishLong(call, hr, answer, value);
  }

  STDMETHOD(GetDeviceAttributeFlag)(LONG si, LONG id, LONG* flag) override {
    DDB_CALL(si, id);
    LONG answer = 0;
    const HRESULT hr = call.model().Flag(si, id, &answer);
    return FinishLong(call, hr, answer, flag);
  }

  STDMETHOD(GetDeviceTextAttribute)(LONG si, LONG id, BSTR* text) override {
    DDB_CALL(si, id);
    std::u16string answer;
    const HRESULT hr = call.model().Text(si, id, &answer);
    return FinishText(call, hr, answer, text);
  }

  STDMETHOD(SetDeviceTextAttribute)(LONG si, LONG id, BSTR text) override {
    DDB_CALL(si, id, text);
    const HRESULT hr = call.model().SetText(si, id, View(text));
    if (SUCCEEDED(hr)) {
      std::u16string kept;
      call.model().Text(si, id, &kept);
      Server::Instance().EchoWrite(si, 9, {0, 0, 0, kept, {}});
    }
    return call.Finish(hr);
  }

  STDMETHOD(GetDeviceDefinition)(LONG si, BSTR* key) override {
    DDB_CALL(si);
    std::u16string answer;
    const HRESULT hr = call.model().Definition(si, &answer);
    return FinishText(call, hr, answer, key);
  }

  STDMETHOD(GetActiveRating)(LONG si, LONG* ratingCode, LONG* ratingOptions) override {
    DDB_CALL(si);
    if (ratingCode == nullptr || ratingOptions == nullptr) return call.Finish(E_POINTER);
    LONG code = 0, options = 0;
    HRESULT hr = call.model().Attribute(si, 507, &code);
    if (SUCCEEDED(hr)) hr = call.model().Attribute(si, 508, &options);
    if (FAILED(hr)) return call.Finish(hr);
    *ratingCode = code;
    *ratingOptions = options;
    return call.Finish(S_OK, {code, options});
  }

  STDMETHOD(SetActiveRatingOffline)(LONG si, LONG ratingCode, LONG mask, LONG ratingOptions) override {
    DDB_CALL(si, ratingCode, mask, ratingOptions);
    return call.Finish(call.model().SetActiveRating(si, ratingCode, mask, ratingOptions));
  }

  // The active rating's voltage, duty-mode name and special option.
  STDMETHOD(GetActiveSpecialOption)(LONG si, BSTR* text1, BSTR* text2, BSTR* option) override {
    DDB_CALL(si);
    if (text1 == nullptr || text2 == nullptr || option == nullptr) return call.Finish(E_POINTER);
    std::u16string voltage, duty, special;
    const HRESULT hr = call.model().ActiveSpecialOption(si, &voltage, &duty, &special);
    if (FAILED(hr)) return call.Finish(hr);
    *text1 = NewBstr(voltage);
    *text2 = NewBstr(duty);
    *option = NewBstr(special);
    return call.Finish(S_OK, {voltage, duty, special});
  }

  // ---- generic data
  STDMETHOD(GetGenericData)(LONG si, LONG type, BSTR* text, LONG* value, LONG* status) override {
    DDB_CALL(si, type, text != nullptr ? Arg(*text) : Arg("<null>"));
    if (text == nullptr || value == nullptr || status == nullptr) return call.Finish(E_POINTER);
    // A device's configuration read as a whole (its container, config object or single messages) is everything
    // the device holds, not only the values read from it so far: a copy of it into a project must not lose the
    // values nobody happened to read.
    if (type == 3011 || type == 3013 || type == 3017 || type == 3041) {
      if (const HRESULT hr = call.model().RefreshFromDevice(si); FAILED(hr)) return call.Finish(hr);
    }
    std::u16string answer;
    LONG number = 0, state = 0;
    const HRESULT hr = call.model().GetGeneric(si, type, &answer, &number, &state);
    if (FAILED(hr)) return call.Finish(hr);
    SysFreeString(*text);
    *text = NewBstr(answer);
    *value = number;
    *status = state;
    return call.Finish(S_OK, {answer, number, state});
  }

  STDMETHOD(SetGenericData)(LONG si, LONG type, BSTR text, LONG value, LONG* status) override {
    DDB_CALL(si, type, text, value);
    LONG state = 0;
    const HRESULT hr = call.model().SetGeneric(si, type, View(text), value, &state);
    if (SUCCEEDED(hr) && status != nullptr) *status = state;
    return call.Finish(hr, {state});
  }

  // ---- paths
  STDMETHOD(GetPath)(LONG si, LONG kind, BSTR* path) override {
    DDB_CALL(si, kind);
    std::u16string answer;
    const HRESULT hr = call.model().GetPath(si, kind, &answer);
    return FinishText(call, hr, answer, path);
  }

  STDMETHOD(SetPath)(LONG si, LONG kind, BSTR path) override {
    DDB_CALL(si, kind, path);
    return call.Finish(call.model().SetPath(si, kind, View(path)));
  }

  // ---- help data
  STDMETHOD(GetDeviceFNKHLPData)(LONG si, LONG reserved, LONG* size, BSTR* data) override {
    DDB_CALL(si, reserved);
    return HelpData(call, si, size, data);
  }

  STDMETHOD(SetDeviceFNKHLPData)(LONG si, LONG size, BSTR data) override {
    DDB_CALL(si, size, LONG(SysStringLen(data)));
    return call.Finish(call.model().SetHelpData(si, size, View(data)));
  }

  STDMETHOD(GetDeviceHLPData)(LONG si, LONG* size, BSTR* data) override {
    DDB_CALL(si);
    return HelpData(call, si, size, data);
  }

  // ---- data tables, process display
  STDMETHOD(GetDataTableStatistics)(LONG si, LONG table, LONG* first, LONG* last, LONG* count) override {
    DDB_CALL(si, table);
    if (first == nullptr || last == nullptr || count == nullptr) return call.Finish(E_POINTER);
    LONG a = 0, b = 0, n = 0;
    const HRESULT hr = call.model().TableStatistics(si, table, &a, &b, &n);
    if (FAILED(hr)) return call.Finish(hr);
    *first = a;
    *last = b;
    *count = n;
    return call.Finish(S_OK, {a, b, n});
  }

  STDMETHOD(GetProcessDisplayInstanceData)(LONG si, LONG entry, LONG* a, LONG* b, BSTR* text) override {
    DDB_CALL(si, entry);
    if (a == nullptr || b == nullptr || text == nullptr) return call.Finish(E_POINTER);
    ProcessDisplayEntry value;
    const HRESULT hr = call.model().GetProcessDisplay(si, entry, &value);
    if (FAILED(hr)) return call.Finish(hr);
    *a = value.a;
    *b = value.b;
    *text = NewBstr(value.text);
    return call.Finish(S_OK, {value.a, value.b, value.text});
  }

  STDMETHOD(SetProcessDisplayInstanceData)(LONG si, LONG entry, LONG a, LONG b, BSTR text) override {
    DDB_CALL(si, entry, a, b, text);
    const HRESULT hr = call.model().SetProcessDisplay(si, entry, {a, b, std::u16string(View(text))});
    if (SUCCEEDED(hr)) Server::Instance().EchoWrite(si, 19, {entry, 0, 0, {}, {}});
    return call.Finish(hr);
  }

  // ---- online binding (the simulated devices) and transfers
  STDMETHOD(Connect)(LONG hostSi, BSTR path, BSTR reserved, LONG* wasConnected) override {
    DDB_CALL(hostSi, path, reserved);
    LONG answer = 0;
    const HRESULT hr = call.model().Connect(hostSi, View(path), &answer);
    return FinishLong(call, hr, answer, wasConnected);
  }

  // The out value (optional) answers whether the instance was bound.
  STDMETHOD(Disconnect)(LONG si, LONG* value) override {
    DDB_CALL(si);
    LONG wasBound = 0;
    const HRESULT hr = call.model().Disconnect(si, &wasBound);
    if (SUCCEEDED(hr) && value != nullptr) *value = wasBound;
    return call.Finish(hr, {wasBound});
  }

  // The flag (optional) is 0. A missing database would need the server's dialog; the refresh fails instead.
  STDMETHOD(RefreshNodeData)(LONG hostSi, LONG hwnd, LONG* newHostSi, LONG* flag) override {
    DDB_CALL(hostSi, hwnd);
    if (newHostSi == nullptr) return call.Finish(E_POINTER);
    LONG fresh = 0;
    const HRESULT hr = call.model().RefreshNodeData(hostSi, &fresh);
    if (FAILED(hr)) return call.Finish(hr);
    *newHostSi = fresh;
    if (flag != nullptr) *flag = 0;
    return call.Finish(S_OK, {fresh, LONG{0}});
  }
  // The refresh mask reads the instance's parameters, datalinks and static-assembly links again from its drive
  // (generic data 1052 then takes the drive's active number). The two upload masks (with and without the configuration object) do the same, as the
  // devices hold no configuration object of their own; they need the drive, so an instance bound to none fails
  // as unreachable. The transfer's progress answers from the same queue as ClientControlledUpload's: a scripted
  // failure, or reply flags that say failed (0x2, 0x400000), fail the upload; a cancel (0x10) copies nothing.
  // Logged output: the reply flags.
  STDMETHOD(UploadHWND)(LONG si, LONG mask, LONG hwnd) override {
    DDB_CALL(si, mask, hwnd);
    constexpr LONG kRefreshMask = 2, kWithoutConfigObject = 7, kWithConfigObject = 0x2000;
    constexpr LONG kReplyCompleted = 4, kReplyCancelled = 0x10, kReplyFailed = 0x2 | 0x400000;
    if (mask != kRefreshMask && mask != kWithoutConfigObject && mask != kWithConfigObject) return call.NotImplemented();
    if (mask != kRefreshMask && !call.model().IsBoundInstance(si)) return call.Finish(DDB_E_COMM);
    const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiTransfer);
    if (answer && FAILED(answer->hr)) return call.Finish(answer->hr);
    const LONG reply = answer ? answer->value : kReplyCompleted;
    if ((reply & kReplyFailed) != 0) return call.Finish(E_FAIL, {reply});
    if ((reply & kReplyCancelled) != 0) return call.Finish(S_OK, {reply});
    const HRESULT hr = call.model().RefreshFromDevice(si);
    return call.Finish(hr, {reply});
  }
  STDMETHOD(ClientControlledUpload)(LONG si, LONG requestFlags, LONG reserved, LONG hwnd, LONG* replyFlags,
                                    BSTR* text) override {
    DDB_CALL(si, requestFlags, reserved, hwnd, replyFlags != nullptr ? Arg(*replyFlags) : Arg("<null>"));
    if (replyFlags == nullptr || text == nullptr) return call.Finish(E_POINTER);
    // The transfer's progress and confirmations: completed unless a test scripted another reply. The devices
    // hold no configuration object of their own, so the refresh is the whole copy (enables, CCV data and
    // datalinks are read from the device live).
    constexpr LONG kReplyCompleted = 4;
    const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiTransfer);
    if (answer && FAILED(answer->hr)) return call.Finish(answer->hr);
    const HRESULT hr = call.model().RefreshFromDevice(si);
    if (FAILED(hr)) return call.Finish(hr);
    const LONG reply = answer ? answer->value : kReplyCompleted;
    const std::u16string replyText = answer ? answer->text : std::u16string();
    *replyFlags = reply;
    *text = NewBstr(replyText);
    return call.Finish(S_OK, {reply, replyText});
  }
  // The instance's values go into the device its network path names; the reply is "completed" unless a test
  // scripted another (a cancel writes nothing). Logged outputs: the reply flags, the reply text and whether a
  // configuration object went with the values.
  STDMETHOD(DownloadHWND)(LONG si, LONG requestFlags, LONG reserved, LONG hwnd, LONG* replyFlags,
                          BSTR* text) override {
    DDB_CALL(si, requestFlags, reserved, hwnd);
    if (replyFlags == nullptr || text == nullptr) return call.Finish(E_POINTER);
    constexpr LONG kReplyCompleted = 4;
    constexpr LONG kReplyCancelled = 0x10;
    const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiDownload);
    if (answer && FAILED(answer->hr)) return call.Finish(answer->hr);
    constexpr LONG kReplyWarning = 0x10000000;
    // A download that ends with a warning was still completed.
    LONG reply = answer ? answer->value : kReplyCompleted;
    if ((reply & kReplyWarning) != 0) reply |= kReplyCompleted;
    bool configObject = false;
    if ((reply & kReplyCancelled) == 0) {
      const HRESULT hr = call.model().Download(si, requestFlags, &configObject);
      if (FAILED(hr)) return call.Finish(hr);
    }
    const std::u16string replyText = answer ? answer->text : std::u16string();
    *replyFlags = reply;
    *text = NewBstr(replyText);
    return call.Finish(S_OK, {reply, replyText, configObject ? "config object" : "no config object"});
  }

 private:
  static HRESULT Create(Call& call, const DeviceCodes& codes, LONG ratingCode, LONG ratingOptions, LONG hostSi,
                        LONG* si) {
    if (si == nullptr) return call.Finish(E_POINTER);
    LONG created = 0;
    const HRESULT hr = call.model().CreateFromCodes(codes, ratingCode, ratingOptions, hostSi, &created);
    if (FAILED(hr)) return call.Finish(hr);
    *si = created;
    return call.Finish(S_OK, {created});
  }

  // A kind-5 creation: the tree of a drive file. A file that cannot be read or is malformed fails with
  // E_INVALIDARG, journaled with the reason and the reason (its line and element) left as the thread's error
  // information, whose description the caller's box can show.
  static HRESULT LoadFile(Call& call, BSTR path, LONG* si) {
    std::string bytes, error;
    const std::u16string file(View(path));
    if (file.empty() || !ReadWholeFile(file, bytes)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    DriveFileData data;
    if (!ParseDriveFile(bytes, data, error)) {
      kpl::Journal("drivedb", "drive file", file + u": " + kpl::Utf16FromUtf8(error));
      DescribeRefusal(kpl::Utf16FromUtf8(error));
      return E_INVALIDARG;
    }
    return call.model().LoadTree(data, file, si);
  }

  static void DescribeRefusal(const std::u16string& reason) {
    CComPtr<ICreateErrorInfo> create;
    CComPtr<IErrorInfo> info;
    if (FAILED(CreateErrorInfo(&create))) return;
    create->SetSource(const_cast<LPOLESTR>(u"DriveDB"));
    create->SetDescription(const_cast<LPOLESTR>(reason.c_str()));
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) SetErrorInfo(0, info);
  }

  static HRESULT FinishLong(Call& call, HRESULT hr, const LONG& answer, LONG* out) {
    if (out == nullptr) return call.Finish(E_POINTER);
    if (SUCCEEDED(hr)) *out = answer;
    return call.Finish(hr, {answer});
  }

  static HRESULT FinishText(Call& call, HRESULT hr, const std::u16string& answer, BSTR* out) {
    if (out == nullptr) return call.Finish(E_POINTER);
    if (SUCCEEDED(hr)) *out = NewBstr(answer);
    return call.Finish(hr, {answer});
  }

  static HRESULT HelpData(Call& call, LONG si, LONG* size, BSTR* data) {
    if (size == nullptr || data == nullptr) return call.Finish(E_POINTER);
    LONG bytes = 0;
    std::u16string units;
    const HRESULT hr = call.model().GetHelpData(si, &bytes, &units);
    if (FAILED(hr)) return call.Finish(hr);
    *size = bytes;
    *data = NewBstr(units);
    return call.Finish(S_OK, {bytes, LONG(units.size())});
  }
};

}  // namespace

DDB_REGISTER_OBJECT(CLSID_QXDriveSchemaManager, CSchemaManager)

}  // namespace drivedb
