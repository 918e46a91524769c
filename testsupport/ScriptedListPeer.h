// A peer communication object that answers chosen list reads (datalink, datalink parameter and static-assembly
// lists) with a text of the test's (the stand-in only keeps lists of their declared width) and passes every other call to the drive database stand-in's object.
#pragma once
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "drivedb/DriveDb.h"
#include "kpl/com.h"

namespace compare_test {

class ScriptedListPeer : public IQXDrivePeerCommunication01 {
 public:
  explicit ScriptedListPeer(IQXDrivePeerCommunication01* real) : real_(real) {}

  // The text GetDataLinksList (values) or GetDataLinksParameterList (numbers) answers for (si, list).
  void Script(LONG si, LONG list, bool parameterNumbers, std::u16string text) {
    texts_[{si, list, parameterNumbers}] = std::move(text);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IQXDrivePeerCommunication01) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IQXDrivePeerCommunication01*>(this);
    AddRef();
    return S_OK;
  }
  // Owned by the test: the count is only kept.
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return --references_; }

  STDMETHODIMP GetDataLinksList(LONG si, LONG list, LONG* n1, LONG* n2, BSTR* text) override {
    return Answer(si, list, false, n1, n2, text) ? S_OK : real_->GetDataLinksList(si, list, n1, n2, text);
  }
  STDMETHODIMP GetDataLinksParameterList(LONG si, LONG list, LONG* n1, LONG* n2, BSTR* text) override {
    return Answer(si, list, true, n1, n2, text) ? S_OK : real_->GetDataLinksParameterList(si, list, n1, n2, text);
  }
  STDMETHODIMP SetDataLinksList(LONG si, LONG list, LONG count, BSTR text) override {
    return real_->SetDataLinksList(si, list, count, text);
  }
  STDMETHODIMP GetDataLinkEnables(LONG si, LONG* a, LONG* b, LONG* c, LONG* d) override {
    return real_->GetDataLinkEnables(si, a, b, c, d);
  }
  STDMETHODIMP SetDataLinkEnables(LONG si, LONG a, LONG b, LONG c, LONG d) override {
    return real_->SetDataLinkEnables(si, a, b, c, d);
  }
  STDMETHODIMP SetDataLinkEnableItem(LONG si, LONG item, LONG value) override {
    return real_->SetDataLinkEnableItem(si, item, value);
  }
  STDMETHODIMP GetDataLinksTypeClass(LONG si, LONG* typeClass) override {
    return real_->GetDataLinksTypeClass(si, typeClass);
  }
  STDMETHODIMP GetEnableParameterNumber(LONG si, LONG index, LONG* parameter) override {
    return real_->GetEnableParameterNumber(si, index, parameter);
  }
  // Static-assembly lists answer the values scripted for (si, list).
  STDMETHODIMP GetSALinkList(LONG si, LONG list, LONG* count, BSTR* text) override {
    LONG entries = 0;
    return Answer(si, list, false, &entries, count, text) ? S_OK : real_->GetSALinkList(si, list, count, text);
  }
  STDMETHODIMP SetSALinkList(LONG si, LONG list, LONG count, BSTR text) override {
    return real_->SetSALinkList(si, list, count, text);
  }
  STDMETHODIMP GetSAParameterNumber(LONG si, LONG list, LONG index, LONG* parameter) override {
    return real_->GetSAParameterNumber(si, list, index, parameter);
  }
  // The active static-assembly number GetActiveSANumber answers for `si`, whatever the stand-in holds.
  void ScriptActiveNumber(LONG si, LONG number) { activeNumbers_[si] = number; }
  STDMETHODIMP GetActiveSANumber(LONG si, LONG* number) override {
    const auto found = activeNumbers_.find(si);
    if (found == activeNumbers_.end() || number == nullptr) return real_->GetActiveSANumber(si, number);
    *number = found->second;
    return S_OK;
  }
  STDMETHODIMP SetActiveSANumber(LONG si, LONG number) override { return real_->SetActiveSANumber(si, number); }
  STDMETHODIMP SetGenericData(LONG si, LONG type, BSTR text, LONG value, LONG* status) override {
    return real_->SetGenericData(si, type, text, value, status);
  }

 private:
  bool Answer(LONG si, LONG list, bool parameterNumbers, LONG* n1, LONG* n2, BSTR* text) {
    const auto found = texts_.find({si, list, parameterNumbers});
    if (found == texts_.end()) return false;
    *n1 = 0;
    *n2 = 2;
    *text = SysAllocString(found->second.c_str());
    return true;
  }

  CComPtr<IQXDrivePeerCommunication01> real_;
  std::map<std::tuple<LONG, LONG, bool>, std::u16string> texts_;
  std::map<LONG, LONG> activeNumbers_;
  ULONG references_ = 1;
};

}  // namespace compare_test
