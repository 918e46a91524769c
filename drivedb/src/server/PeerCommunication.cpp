// The peer communication object (datalinks, enables, static assemblies and the adapter reset) and the
// diagnostic items.
#include <algorithm>
#include <optional>
#include <utility>

#include "server/ObjectBase.h"

namespace drivedb {
namespace {

// Exposes an instance's datalink lists, enables and static assemblies, its adapter reset and its
// diagnostic items as COM calls on the shared model. Each method opens a call with DDB_CALL,
// checks its arguments, asks the model and ends through Finish, which takes the result code and
// the answers. Reads fill locals first and copy them out on success, so a failed read leaves the
// caller's variables alone. The list and single-number reads share private helpers that finish the
// call for them. Only the plain datalink list can be replaced by a scripted text, and only the
// adapter reset takes a setting from the server.
constexpr LONG kAdapterResetData = 2002;

class ATL_NO_VTABLE CPeerCommunication
    : public CServerObject<CPeerCommunication, &CLSID_QXDrivePeerCommunication01, IQXDrivePeerCommunication01> {
  DDB_OBJECT("IQXDrivePeerCommunication01", u"QXDrivePeerCommunication01 Class")

  STDMETHOD(GetDataLinksList)(LONG si, LONG list, LONG* n1, LONG* n2, BSTR* text) override {
    DDB_CALL(si, list);
    // False asks for the values' form and true, as in GetDataLinksParameterList, for parameter
    // numbers. The flag also decides whether a scripted text may step in.
    return Lists(call, si, list, false, n1, n2, text);
  }

  STDMETHOD(SetDataLinksList)(LONG si, LONG list, LONG count, BSTR text) override {
    DDB_CALL(si, list, count, text);
    return call.Finish(call.model().SetDatalinks(si, list, count, View(text)));
  }

  STDMETHOD(GetDataLinksParameterList)(LONG si, LONG list, LONG* n1, LONG* n2, BSTR* text) override {
    DDB_CALL(si, list);
    return Lists(call, si, list, true, n1, n2, text);
  }

  STDMETHOD(GetDataLinkEnables)(LONG si, LONG* a, LONG* b, LONG* c, LONG* d) override {
    DDB_CALL(si);
    if (a == nullptr || b == nullptr || c == nullptr || d == nullptr) return call.Finish(E_POINTER);
    LONG values[4] = {};
    // The model fills four locals, so the caller sees either all four enables or none of them.
    const HRESULT hr = call.model().GetEnables(si, &values[0], &values[1], &values[2], &values[3]);
    if (FAILED(hr)) return call.Finish(hr);
    *a = values[0];
    *b = values[1];
    *c = values[2];
    *d = values[3];
    return call.Finish(S_OK, {values[0], values[1], values[2], values[3]});
  }

  STDMETHOD(SetDataLinkEnables)(LONG si, LONG a, LONG b, LONG c, LONG d) override {
    DDB_CALL(si, a, b, c, d);
    return call.Finish(call.model().SetEnables(si, a, b, c, d));
  }

  STDMETHOD(SetDataLinkEnableItem)(LONG si, LONG item, LONG value) override {
    DDB_CALL(si, item, value);
    return call.Finish(call.model().SetEnableItem(si, item, value));
  }

  STDMETHOD(GetDataLinksTypeClass)(LONG si, LONG* typeClass) override {
    DDB_CALL(si);
    // The lambda captures locals by reference, which holds because FinishLong runs it before
    // returning and does not keep it.
    return FinishLong(call, si, typeClass, [&](LONG* out) { return call.model().DatalinkTypeClass(si, out); });
  }

  STDMETHOD(GetEnableParameterNumber)(LONG si, LONG index, LONG* parameter) override {
    DDB_CALL(si, index);
    return FinishLong(call, si, parameter, [&](LONG* out) { return call.model().EnableParameter(si, index, out); });
  }

  STDMETHOD(GetSALinkList)(LONG si, LONG list, LONG* count, BSTR* text) override {
    DDB_CALL(si, list);
    if (count == nullptr || text == nullptr) return call.Finish(E_POINTER);
    // The static assembly calls accept lists 1, 2, 5 and 6 only; SetSALinkList repeats the same
    // test, so change both together.
    if (list != 1 && list != 2 && list != 5 && list != 6) return call.Finish(E_INVALIDARG);
    LONG n1 = 0, n2 = 0;
    std::u16string answer;
    // The model is asked directly instead of through Lists, so a scripted text does not affect
    // this read and stays queued. Only the second number, n2, is returned as the count.
    const HRESULT hr = call.model().GetDatalinks(si, list, false, &n1, &n2, &answer);
    if (FAILED(hr)) return call.Finish(hr);
    *count = n2;
    *text = NewBstr(answer);
    return call.Finish(S_OK, {n2, answer});
  }

  STDMETHOD(SetSALinkList)(LONG si, LONG list, LONG count, BSTR text) override {
    DDB_CALL(si, list, count, text);
    if (list != 1 && list != 2 && list != 5 && list != 6) return call.Finish(E_INVALIDARG);
    return call.Finish(call.model().SetDatalinks(si, list, count, View(text)));
  }

  STDMETHOD(GetSAParameterNumber)(LONG si, LONG list, LONG index, LONG* parameter) override {
    DDB_CALL(si, list, index);
    return FinishLong(call, si, parameter,
                      [&](LONG* out) { return call.model().SaParameter(si, list, index, out); });
  }

  STDMETHOD(GetActiveSANumber)(LONG si, LONG* number) override {
    DDB_CALL(si);
    if (number == nullptr) return call.Finish(E_POINTER);
    LONG answer = 0;
    const HRESULT hr = call.model().ActiveSANumber(si, &answer);
    // Finish gets the answer even on failure, but the caller's variable changes only on success.
    if (SUCCEEDED(hr)) *number = answer;
    return call.Finish(hr, {answer});
  }

  STDMETHOD(SetActiveSANumber)(LONG si, LONG number) override {
    DDB_CALL(si, number);
    return call.Finish(call.model().SetActiveSANumber(si, number));
  }

  // 2002 orders the reset of an online communication adapter; no other data goes this way.
  STDMETHOD(SetGenericData)(LONG si, LONG type, BSTR text, LONG value, LONG* status) override {
    DDB_CALL(si, type, text, value, Out(status));
    // The type is tested before status is touched, so a refused call leaves it unchanged. The text
    // and value arguments have no effect on the reset.
    if (type != kAdapterResetData) return call.Finish(E_INVALIDARG);
    // A null status is allowed here, unlike the outputs of the other methods. The 0 is stored
    // before the reset runs, so the outcome must be read from the returned HRESULT.
    if (status != nullptr) *status = 0;
    return call.Finish(call.model().ResetAdapter(si, Server::Instance().AdapterResetMs()));
  }

 private:
  // Finishes the call for both list forms. A failing model read returns before the script is
  // looked at, so a scripted text is not used up by it.
  static HRESULT Lists(Call& call, LONG si, LONG list, bool parameterNumbers, LONG* n1, LONG* n2, BSTR* text) {
    if (n1 == nullptr || n2 == nullptr || text == nullptr) return call.Finish(E_POINTER);
    LONG entries = 0, width = 0;
    std::u16string answer;
    const HRESULT hr = call.model().GetDatalinks(si, list, parameterNumbers, &entries, &width, &answer);
    if (FAILED(hr)) return call.Finish(hr);
    // A test may put a text of its own in place of the next read of the list (the values' form only).
    if (!parameterNumbers) {
      if (std::optional<std::u16string> scripted = Server::Instance().TakeScriptedLinkList(list)) {
        answer = std::move(*scripted);
        // The count is rebuilt from the new text, whose last comma is optional: "4,7," has two
        // commas and gives 2, "4,7" has one and gets one more, also 2. An empty text gives 0. The
        // width still comes from the model's list.
        entries = static_cast<LONG>(std::count(answer.begin(), answer.end(), u','));
        if (!answer.empty() && answer.back() != u',') ++entries;
      }
    }
    *n1 = entries;
    *n2 = width;
    *text = NewBstr(answer);
    return call.Finish(S_OK, {entries, width, answer});
  }

  // The reader passed in writes to a local, and *out is set only if it succeeds. The null test
  // comes first, so the model is not asked when the answer has nowhere to go.
  template <class Read>
  static HRESULT FinishLong(Call& call, LONG, LONG* out, Read read) {
    if (out == nullptr) return call.Finish(E_POINTER);
    LONG answer = 0;
    const HRESULT hr = read(&answer);
    if (SUCCEEDED(hr)) *out = answer;
    return call.Finish(hr, {answer});
  }
};

class ATL_NO_VTABLE CDiagnosticItem
    : public CServerObject<CDiagnosticItem, &CLSID_QXDriveDiagnosticItem, IQXDriveDiagnosticItem> {
  DDB_OBJECT("IQXDriveDiagnosticItem", u"QXDriveDiagnosticItem Class")

  STDMETHOD(GetDiagnosticItemValue)(LONG si, LONG item, LONG online, LONG* value) override {
    DDB_CALL(si, item, online);
    if (value == nullptr) return call.Finish(E_POINTER);
    LONG answer = 0;
    // The online argument is passed on unchecked; the model decides which values it accepts.
    const HRESULT hr = call.model().DiagnosticItemValue(si, item, online, &answer);
    if (SUCCEEDED(hr)) *value = answer;
    return call.Finish(hr, {answer});
  }
};

}  // namespace

// Both classes are in the unnamed namespace above and can be registered only from this source.
DDB_REGISTER_OBJECT(CLSID_QXDrivePeerCommunication01, CPeerCommunication)
DDB_REGISTER_OBJECT(CLSID_QXDriveDiagnosticItem, CDiagnosticItem)

}  // namespace drivedb
