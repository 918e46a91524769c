// The drive database server's schema manager with one answer scripted: every call goes on to the real
// object, except the port list of a host, which answers a text the test chooses (lists the server itself never
// gives: ports outside 1-14, instance 0). The object lives on the test's stack.
#pragma once
#include <optional>

#include "drivedb/DriveDb.h"

namespace model_test {

// Wraps a real schema manager so that code under test can be fed a port list of the test's
// choosing while the rest of its work happens on real instances. Calls arrive through this
// interface and go to the inner object with their arguments unchanged, and its HRESULT and output
// values come back as they are. Only GetAdapterPortList looks at the scripted text, which the test
// may set, change or reset between calls. The wrapper keeps no other state, so the script and the
// real object's ports can disagree, which is its purpose.
class ScriptedPortListSchemaManager final : public IQXDriveSchemaManager {
 public:
  // Takes no reference on the real manager, so the test must keep that object alive for as long as
  // the wrapper is used.
  explicit ScriptedPortListSchemaManager(IQXDriveSchemaManager* real) : inner(real) {}

  // The pointer handed out belongs to the real object, and so does its reference. Calls made
  // through it bypass the script, so the code under test must use the wrapper's own pointer to see
  // the scripted list.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return inner->QueryInterface(iid, object); }
  // The constant count lets smart pointers hold a stack object: Release never deletes it. In
  // return the count protects nothing, and each holder must be done with the pointer before the
  // wrapper goes out of scope.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP GetAdapterPortList(LONG hostSi, BSTR* list) override {
    // Tests whether a script is set, not whether it has text: an empty string is an answer of its
    // own and is returned as an empty list. The host is ignored when a script is set, so all hosts
    // get the same list.
    if (!portList) return inner->GetAdapterPortList(hostSi, list);
    *list = SysAllocString(portList->c_str());
    // The caller receives a fresh BSTR on each call and has to free it, as with the real method. A
    // scripted answer always reports success.
    return S_OK;
  }
  STDMETHODIMP CreateSchemaInstance(LONG kind, BSTR source, BSTR* aux, LONG mode, LONG* si, LONG* value,
                                    LONG hwnd) override {
    return inner->CreateSchemaInstance(kind, source, aux, mode, si, value, hwnd);
  }
  STDMETHODIMP CreateSchemaInstanceV2(LONG keyForm, BSTR key, BSTR reserved, LONG mode, LONG hostSi, LONG* si,
                                      LONG* value) override {
    return inner->CreateSchemaInstanceV2(keyForm, key, reserved, mode, hostSi, si, value);
  }
  // The instance is created in the real manager, so its number means the same whether it is used
  // through the wrapper or directly.
  STDMETHODIMP ExternalCreateSchemaInstance(LONG brand, LONG language, LONG family, LONG config, LONG customCode,
                                            LONG major, LONG minor, LONG* si) override {
    return inner->ExternalCreateSchemaInstance(brand, language, family, config, customCode, major, minor, si);
  }
  STDMETHODIMP ExternalCreateSchemaInstanceV2(LONG brand, LONG language, LONG family, LONG config, LONG customCode,
                                              LONG major, LONG minor, LONG hostSi, LONG* si) override {
    return inner->ExternalCreateSchemaInstanceV2(brand, language, family, config, customCode, major, minor, hostSi, si);
  }
  STDMETHODIMP ExternalCreateSchemaInstanceRating(LONG brand, LONG language, LONG family, LONG config, LONG ratingCode,
                                                  LONG ratingOptions, LONG customCode, LONG major, LONG minor,
                                                  LONG* si) override {
    return inner->ExternalCreateSchemaInstanceRating(brand, language, family, config, ratingCode, ratingOptions,
                                                     customCode, major, minor, si);
  }
  STDMETHODIMP ExternalCreateSchemaInstanceRatingV2(LONG brand, LONG language, LONG family, LONG config,
                                                    LONG ratingCode, LONG ratingOptions, LONG customCode, LONG major,
                                                    LONG minor, LONG hostSi, LONG* si) override {
    return inner->ExternalCreateSchemaInstanceRatingV2(brand, language, family, config, ratingCode, ratingOptions,
                                                       customCode, major, minor, hostSi, si);
  }
  STDMETHODIMP FindSchemaInstance(BSTR name, BSTR reserved, LONG kind, LONG* hostSi) override {
    return inner->FindSchemaInstance(name, reserved, kind, hostSi);
  }
  STDMETHODIMP IsValidSchemaInstance(LONG si, LONG* valid) override { return inner->IsValidSchemaInstance(si, valid); }
  STDMETHODIMP GetSchemaState(LONG si, LONG* state) override { return inner->GetSchemaState(si, state); }
  // Changes the real object's ports only. With a script set, a port added here does not appear in
  // the list, and one removed by the two methods below does not vanish from it.
  STDMETHODIMP AddAdapterPort(LONG hostSi, LONG port, LONG si, LONG* value) override {
    return inner->AddAdapterPort(hostSi, port, si, value);
  }
  STDMETHODIMP RemoveAdapterPort(LONG hostSi, LONG port) override { return inner->RemoveAdapterPort(hostSi, port); }
  STDMETHODIMP DeleteAdapterPort(LONG hostSi, LONG port) override { return inner->DeleteAdapterPort(hostSi, port); }
  // Answers from the real ports even when a script is set. If the script names port 15, the caller
  // gets from here whatever the server itself says about port 15.
  STDMETHODIMP GetPortSchemaInstance(LONG hostSi, LONG port, LONG* si) override {
    return inner->GetPortSchemaInstance(hostSi, port, si);
  }
  STDMETHODIMP GetDeviceAttribute(LONG si, LONG id, LONG* value) override {
    return inner->GetDeviceAttribute(si, id, value);
  }
  STDMETHODIMP GetDeviceAttributeFlag(LONG si, LONG id, LONG* flag) override {
    return inner->GetDeviceAttributeFlag(si, id, flag);
  }
  STDMETHODIMP GetDeviceTextAttribute(LONG si, LONG id, BSTR* text) override {
    return inner->GetDeviceTextAttribute(si, id, text);
  }
  // Writes go to the real instance, so a text set through the wrapper can be read back on either
  // path.
  STDMETHODIMP SetDeviceTextAttribute(LONG si, LONG id, BSTR text) override {
    return inner->SetDeviceTextAttribute(si, id, text);
  }
  STDMETHODIMP GetDeviceDefinition(LONG si, BSTR* key) override { return inner->GetDeviceDefinition(si, key); }
  STDMETHODIMP GetActiveRating(LONG si, LONG* ratingCode, LONG* ratingOptions) override {
    return inner->GetActiveRating(si, ratingCode, ratingOptions);
  }
  STDMETHODIMP SetActiveRatingOffline(LONG si, LONG ratingCode, LONG mask, LONG ratingOptions) override {
    return inner->SetActiveRatingOffline(si, ratingCode, mask, ratingOptions);
  }
  STDMETHODIMP GetActiveSpecialOption(LONG si, BSTR* text1, BSTR* text2, BSTR* option) override {
    return inner->GetActiveSpecialOption(si, text1, text2, option);
  }
  STDMETHODIMP GetGenericData(LONG si, LONG type, BSTR* text, LONG* value, LONG* status) override {
    return inner->GetGenericData(si, type, text, value, status);
  }
  STDMETHODIMP SetGenericData(LONG si, LONG type, BSTR text, LONG value, LONG* status) override {
    return inner->SetGenericData(si, type, text, value, status);
  }
  STDMETHODIMP GetPath(LONG si, LONG kind, BSTR* path) override { return inner->GetPath(si, kind, path); }
  STDMETHODIMP SetPath(LONG si, LONG kind, BSTR path) override { return inner->SetPath(si, kind, path); }
  STDMETHODIMP GetDeviceFNKHLPData(LONG si, LONG reserved, LONG* size, BSTR* data) override {
    return inner->GetDeviceFNKHLPData(si, reserved, size, data);
  }
  STDMETHODIMP SetDeviceFNKHLPData(LONG si, LONG size, BSTR data) override {
    return inner->SetDeviceFNKHLPData(si, size, data);
  }
  STDMETHODIMP GetDeviceHLPData(LONG si, LONG* size, BSTR* data) override {
    return inner->GetDeviceHLPData(si, size, data);
  }
  STDMETHODIMP GetDataTableStatistics(LONG si, LONG table, LONG* first, LONG* last, LONG* count) override {
    return inner->GetDataTableStatistics(si, table, first, last, count);
  }
  STDMETHODIMP GetProcessDisplayInstanceData(LONG si, LONG entry, LONG* a, LONG* b, BSTR* text) override {
    return inner->GetProcessDisplayInstanceData(si, entry, a, b, text);
  }
  STDMETHODIMP SetProcessDisplayInstanceData(LONG si, LONG entry, LONG a, LONG b, BSTR text) override {
    return inner->SetProcessDisplayInstanceData(si, entry, a, b, text);
  }
  STDMETHODIMP Connect(LONG hostSi, BSTR path, BSTR reserved, LONG* wasConnected) override {
    return inner->Connect(hostSi, path, reserved, wasConnected);
  }
  STDMETHODIMP Disconnect(LONG si, LONG* value) override { return inner->Disconnect(si, value); }
  // The host may get a new number here. A script stays in force for it, because the scripted
  // answer does not depend on the host.
  STDMETHODIMP RefreshNodeData(LONG hostSi, LONG hwnd, LONG* newHostSi, LONG* flag) override {
    return inner->RefreshNodeData(hostSi, hwnd, newHostSi, flag);
  }
  STDMETHODIMP UploadHWND(LONG si, LONG mask, LONG hwnd) override { return inner->UploadHWND(si, mask, hwnd); }
  // Reply flags and text are filled in by the real object, so a caller's follow-up decisions rest
  // on genuine answers.
  STDMETHODIMP ClientControlledUpload(LONG si, LONG requestFlags, LONG reserved, LONG hwnd, LONG* replyFlags,
                                      BSTR* text) override {
    return inner->ClientControlledUpload(si, requestFlags, reserved, hwnd, replyFlags, text);
  }
  STDMETHODIMP DownloadHWND(LONG si, LONG requestFlags, LONG reserved, LONG hwnd, LONG* replyFlags,
                            BSTR* text) override {
    return inner->DownloadHWND(si, requestFlags, reserved, hwnd, replyFlags, text);
  }

  // Borrowed and used without a null check, so it must be set to a live object before the first
  // forwarded call.
  IQXDriveSchemaManager* inner;
  // Without a value the real list is returned. A test can assign a text such as one naming port 0,
  // and reset it later to return to the server's own list.
  std::optional<std::u16string> portList;
};

}  // namespace model_test
