// The parameter objects: the normal and the virtual parameter table of an instance, one method set.
#include "core/Text.h"
#include "core/ValueText.h"
#include "server/ObjectBase.h"

namespace drivedb {
namespace {

// The method set of both parameter objects; `kVirtual` selects the table.
template <class T, const CLSID* pclsid, class Interface, bool kVirtual>
class ATL_NO_VTABLE CParameterObject : public CServerObject<T, pclsid, Interface> {
 public:
  // The answer goes into a local first and reaches the caller's variable only on success, so a
  // failed read leaves *value as it was. Finish receives the local in both cases.
  STDMETHOD(GetParameterValue)(LONG si, LONG parameter, LONG mode, LONG* value) override {
    DDB_CALL(si, parameter, mode);
    if (value == nullptr) return call.Finish(E_POINTER);
    // Mode 1 reads the drive of a bound instance; an offline instance answers its own value.
    LONG answer = 0;
    // Modes other than 1 are not refused; they take the same path as an ordinary read through
    // ParameterValue.
    const HRESULT hr = mode == 1 ? call.model().ReadParameterFromDevice(si, kVirtual, parameter, &answer)
                                 : call.model().ParameterValue(si, kVirtual, parameter, &answer);
    if (SUCCEEDED(hr)) *value = answer;
    return call.Finish(hr, {answer});
  }

  // The model decides first and the echo follows only on success, so a refused value raises no
  // notification. The caller gets the model's result code either way.
  STDMETHOD(SetParameterValue)(LONG si, LONG parameter, LONG value) override {
    DDB_CALL(si, parameter, value);
    const HRESULT hr = call.model().SetParameterValue(si, kVirtual, parameter, value);
    if (SUCCEEDED(hr)) {
      // The change comes back to the registrations that advise the instance, as the parameter's kind says.
      const SchemaInstance* instance = call.model().Find(si);
      // The instance is used without a null test because the model has just accepted a write for
      // the same si; keep the echo inside the success branch. The payload carries the parameter
      // first and the new value second.
      Server::Instance().EchoWrite(
          si, instance->Templ().NotificationType(instance->identity.config, kVirtual, parameter),
          {parameter, value, 0, {}, {}});
    }
    return call.Finish(hr);
  }

  STDMETHOD(GetParameterName)(LONG si, LONG parameter, BSTR* name) override {
    DDB_CALL(si, parameter);
    // Name finishes the call itself, so its result is returned directly without another Finish.
    return Name(call, si, parameter, name);
  }

  STDMETHOD(GetParameterAttribute)(LONG si, LONG parameter, LONG attribute, LONG* value) override {
    DDB_CALL(si, parameter, attribute);
    if (value == nullptr) return call.Finish(E_POINTER);
    const ParameterDef* def = nullptr;
    HRESULT hr = call.model().Parameter(si, kVirtual, parameter, &def);
    // The lookup runs first, so an unknown parameter reports the model's error even when the
    // attribute is wrong as well.
    if (SUCCEEDED(hr) && attribute != 5) hr = E_INVALIDARG;  // only the data type is asked for
    if (FAILED(hr)) return call.Finish(hr);
    *value = def->dataType;
    return call.Finish(S_OK, {def->dataType});
  }

  STDMETHOD(GetParameterAttributesFull)(LONG si, LONG parameter, BSTR* name, BSTR* units, BSTR* description,
                                        BSTR* defaultText, LONG* defaultValue, LONG* minimum, ULONG* maximum,
                                        LONG* decimals, LONG* multiplier, LONG* access, LONG* dataType) override {
    DDB_CALL(si, parameter);
    // All eleven outputs are tested before the first is written. The call therefore cannot stop
    // halfway with some strings allocated and others missing.
    if (name == nullptr || units == nullptr || description == nullptr || defaultText == nullptr ||
        defaultValue == nullptr || minimum == nullptr || maximum == nullptr || decimals == nullptr ||
        multiplier == nullptr || access == nullptr || dataType == nullptr)
      return call.Finish(E_POINTER);
    const ParameterDef* def = nullptr;
    const HRESULT hr = call.model().Parameter(si, kVirtual, parameter, &def);
    if (FAILED(hr)) return call.Finish(hr);
    // The definition alone is not enough: the name is chosen by the instance's language, while
    // units and description have one form. Find relies on the successful Parameter call for the
    // same si just above.
    const SchemaInstance* instance = call.model().Find(si);
    *name = NewBstr(def->NameIn(instance->identity.language));
    *units = NewBstr(def->units);
    *description = NewBstr(def->description);
    *defaultText = NewBstr(Number16(def->defaultValue));
    *defaultValue = def->defaultValue;
    *minimum = def->minimum;
    *maximum = def->maximum;
    *decimals = def->decimals;
    *multiplier = def->multiplier;
    *access = def->access;
    *dataType = def->dataType;
    return call.Finish(S_OK, {def->NameIn(instance->identity.language), def->units, def->minimum, def->maximum,
                              def->dataType});
  }

  STDMETHOD(GetParameterAttributeFlag)(LONG si, LONG parameter, LONG flag, LONG* value) override {
    DDB_CALL(si, parameter, flag);
    if (value == nullptr) return call.Finish(E_POINTER);
    const ParameterDef* def = nullptr;
    const HRESULT hr = call.model().Parameter(si, kVirtual, parameter, &def);
    if (FAILED(hr)) return call.Finish(hr);
    *value = def->HasFlag(flag) ? 1 : 0;
    return call.Finish(S_OK, {*value});
  }

  STDMETHOD(GetParameterEnumText)(LONG si, LONG parameter, LONG bit, BSTR* text) override {
    DDB_CALL(si, parameter, bit);
    if (text == nullptr) return call.Finish(E_POINTER);
    const ParameterDef* def = nullptr;
    HRESULT hr = call.model().Parameter(si, kVirtual, parameter, &def);
    // This test guards the two at(bit) calls below, which would throw for a bit without a text,
    // and no exception may leave a COM method. A failed lookup skips it, since def is still null
    // then.
    if (SUCCEEDED(hr) && def->bits.count(bit) == 0) hr = E_INVALIDARG;
    if (FAILED(hr)) return call.Finish(hr);
    *text = NewBstr(def->bits.at(bit));
    return call.Finish(S_OK, {def->bits.at(bit)});
  }

  STDMETHOD(GetParameterEngValue)(LONG si, LONG parameter, BSTR* text) override {
    DDB_CALL(si, parameter);
    return EngineeringText(call, si, parameter, text);
  }

  // Mode 1: the value read from the drive of a bound instance.
  STDMETHOD(GetParameterEngValue_1)(LONG si, LONG parameter, LONG mode, BSTR* text) override {
    DDB_CALL(si, parameter, mode);
    // EngineeringText makes the same test, but here it has to come before the device read, so that
    // a call with nowhere to put its text does not reach the drive.
    if (text == nullptr) return call.Finish(E_POINTER);
    LONG read = 0;
    if (mode == 1)
      if (HRESULT hr = call.model().ReadParameterFromDevice(si, kVirtual, parameter, &read); FAILED(hr))
        return call.Finish(hr);
    // In mode 1 this is reached only after the device read succeeded; a failed read ends the call
    // with its own code and no text.
    return EngineeringText(call, si, parameter, text);
  }

  STDMETHOD(ConvertIndirectToPortParamBit)(LONG si, LONG parameter, LONG value, LONG* port, LONG* targetParameter,
                                           LONG* bit) override {
    DDB_CALL(si, parameter, value);
    if (port == nullptr || targetParameter == nullptr || bit == nullptr) return call.Finish(E_POINTER);
    const ParameterDef* def = nullptr;
    const HRESULT hr = call.model().Parameter(si, kVirtual, parameter, &def);
    // The definition only proves that the parameter exists; the split below depends on value
    // alone. For example, 30205 gives port 30205 / 10000 = 3 and parameter 30205 % 10000 = 205,
    // with bit 0 for every value.
    if (FAILED(hr)) return call.Finish(hr);
    // An indirect reference is port x 10000 + parameter.
    *port = value / 10000;
    *targetParameter = value % 10000;
    *bit = 0;
    return call.Finish(S_OK, {*port, *targetParameter, *bit});
  }

  STDMETHOD(ConvertIndirectOrReferenceInternalToText)(LONG si, LONG parameter, LONG value, BSTR* text) override {
    DDB_CALL(si, parameter, value);
    if (text == nullptr) return call.Finish(E_POINTER);
    const ParameterDef* def = nullptr;
    const HRESULT hr = call.model().Parameter(si, kVirtual, parameter, &def);
    if (FAILED(hr)) return call.Finish(hr);
    std::u16string answer;
    // Flag 120 on the definition selects the port form: 30205 is split into 3 and 205 and becomes
    // "Port 3 P205". Without the flag the value is formatted by the parameter's own definition.
    if (def->HasFlag(120)) {
      answer = u"Port " + Number16(value / 10000) + u" P" + Number16(value % 10000);
    } else {
      answer = ParameterValueText(*def, value);
    }
    *text = NewBstr(answer);
    return call.Finish(S_OK, {answer});
  }

  STDMETHOD(SetLinkSource)(LONG si, LONG sink, LONG source) override {
    DDB_CALL(si, sink, source);
    // The virtual object still has this method because both share one method set, but it refuses
    // before the model is asked.
    if (kVirtual) return call.Finish(E_INVALIDARG);  // links join parameters of the normal table
    const HRESULT hr = call.model().SetLinkSource(si, sink, source);
    // Links are echoed with the fixed type 2 instead of a type looked up per parameter. The sink
    // stands first and the source third, where SetParameterValue puts a 0.
    if (SUCCEEDED(hr)) Server::Instance().EchoWrite(si, 2, {sink, 0, source, {}, {}});
    return call.Finish(hr);
  }

  // The server's parameter dialog: it shows nothing and changes nothing; a device the server does not know is
  // refused.
  STDMETHOD(OpenParameterDialog)(LONG si, LONG reserved, LONG hwnd) override {
    DDB_CALL(si, reserved, hwnd);
    return call.Finish(call.model().Find(si) != nullptr ? S_OK : E_INVALIDARG);
  }

 protected:
  // Shared by GetParameterName and the virtual object's GetVirtualParameterName, so both names
  // follow the same language rule. The caller opens the call with DDB_CALL and passes it in by
  // reference; every path here finishes it.
  static HRESULT Name(Call& call, LONG si, LONG parameter, BSTR* name) {
    if (name == nullptr) return call.Finish(E_POINTER);
    const ParameterDef* def = nullptr;
    const HRESULT hr = call.model().Parameter(si, kVirtual, parameter, &def);
    if (FAILED(hr)) return call.Finish(hr);
    const std::u16string& text = def->NameIn(call.model().Find(si)->identity.language);
    *name = NewBstr(text);
    return call.Finish(S_OK, {text});
  }

  // Finishes the call for both engineering value methods. On failure *text is not written, so the
  // caller has no string to free.
  static HRESULT EngineeringText(Call& call, LONG si, LONG parameter, BSTR* text) {
    if (text == nullptr) return call.Finish(E_POINTER);
    std::u16string answer;
    const HRESULT hr = call.model().ParameterEngineeringText(si, kVirtual, parameter, &answer);
    if (SUCCEEDED(hr)) *text = NewBstr(answer);
    return call.Finish(hr, {answer});
  }
};

// The false argument binds the whole method set to the normal table; nothing else distinguishes
// its inherited methods from those of the virtual object.
class ATL_NO_VTABLE CParameter
    : public CParameterObject<CParameter, &CLSID_QXDriveParameter, IQXDriveParameter, false> {
  DDB_OBJECT("IQXDriveParameter", u"QXDriveParameter Class")
};

class ATL_NO_VTABLE CVirtualParameter
    : public CParameterObject<CVirtualParameter, &CLSID_QXDriveVirtualParameter, IQXDriveVirtualParameter, true> {
  DDB_OBJECT("IQXDriveVirtualParameter", u"QXDriveVirtualParameter Class")

  STDMETHOD(GetVirtualParameterName)(LONG si, LONG parameter, BSTR* name) override {
    DDB_CALL(si, parameter);
    return Name(call, si, parameter, name);
  }
};

}  // namespace

// The classes live in an unnamed namespace, so their registration has to stay in the same source
// as their definitions.
DDB_REGISTER_OBJECT(CLSID_QXDriveParameter, CParameter)
DDB_REGISTER_OBJECT(CLSID_QXDriveVirtualParameter, CVirtualParameter)

}  // namespace drivedb
