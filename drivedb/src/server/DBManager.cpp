// The database manager: locale, the catalogue's lists and database existence.
#include "core/Text.h"
#include "server/ObjectBase.h"

namespace drivedb {
namespace {

// Answers an out text (E_POINTER for a null output).
HRESULT PutText(BSTR* out, std::u16string_view text) {
  if (out == nullptr) return E_POINTER;
  *out = NewBstr(text);
  return S_OK;
}

class ATL_NO_VTABLE CDBManager
    : public CServerObject<CDBManager, &CLSID_QXDriveDBManager, IQXDriveDBManager> {
  DDB_OBJECT("IQXDriveDBManager", u"QXDriveDBManager Class")

  STDMETHOD(SetLocale)(LONG lcid) override {
    DDB_CALL(lcid);
    call.model().locale = lcid;
    return call.Finish(S_OK);
  }

  STDMETHOD(GetRevisionList)(LONG brand, LONG language, LONG family, LONG customCode, BSTR* list) override {
    DDB_CALL(brand, language, family, customCode);
    const std::u16string text = customCode == 0 ? call.model().catalogue().RevisionList(brand, language, family, {})
                                                : std::u16string();
    return call.Finish(PutText(list, text), {text});
  }

  STDMETHOD(GetRevisionListRating)(LONG brand, LONG language, LONG family, LONG config, LONG customCode,
                                   BSTR* list) override {
    DDB_CALL(brand, language, family, config, customCode);
    const std::u16string text =
        customCode == 0 ? call.model().catalogue().RevisionList(brand, language, family, config) : std::u16string();
    return call.Finish(PutText(list, text), {text});
  }

  STDMETHOD(GetPeripheralRevisionList)(LONG brand, LONG language, LONG family, LONG config, BSTR* list) override {
    DDB_CALL(brand, language, family, config);
    const std::u16string text = call.model().catalogue().RevisionList(brand, language, family, config);
    return call.Finish(PutText(list, text), {text});
  }

  STDMETHOD(GetPeripheralRevisionListForHost)(LONG brand, LONG language, LONG family, LONG config, BSTR hostKey,
                                              BSTR* list) override {
    DDB_CALL(brand, language, family, config, hostKey);
    std::optional<HostCodes> host;
    if (!View(hostKey).empty()) {
      const std::optional<Identity> identity = Model::IdentityOfKey(View(hostKey));
      if (!identity) return call.Finish(E_INVALIDARG);
      host = HostCodes{identity->family, identity->major, identity->minor};
    }
    const std::u16string text = call.model().catalogue().RevisionList(brand, language, family, config, host);
    return call.Finish(PutText(list, text), {text});
  }

  STDMETHOD(GetConfigCodeList)(LONG brand, LONG language, LONG family, LONG customCode, LONG major, LONG minor,
                               BSTR* list) override {
    DDB_CALL(brand, language, family, customCode, major, minor);
    const std::u16string text =
        call.model().catalogue().ConfigCodeList(brand, language, family, customCode, major, minor);
    return call.Finish(PutText(list, text), {text});
  }

  STDMETHOD(GetRatingCodeList)(LONG brand, LONG language, LONG family, LONG config, LONG customCode, LONG major,
                               LONG minor, BSTR* list) override {
    DDB_CALL(brand, language, family, config, customCode, major, minor);
    const std::u16string text =
        call.model().catalogue().RatingCodeList({brand, language, family, config, customCode, major, minor});
    return call.Finish(PutText(list, text), {text});
  }

  STDMETHOD(DoesDBExist)(LONG keyForm, BSTR key, BSTR reserved, LONG* exists) override {
    DDB_CALL(keyForm, key, reserved);
    LONG answer = 0;
    const HRESULT hr = Exists(call.model(), keyForm, View(key), {}, exists, &answer);
    return call.Finish(hr, {answer});
  }

  STDMETHOD(DoesDBExistV2)(LONG keyForm, BSTR key, BSTR reserved, BSTR hostKey, LONG* exists) override {
    DDB_CALL(keyForm, key, reserved, hostKey);
    LONG answer = 0;
    const HRESULT hr = Exists(call.model(), keyForm, View(key), View(hostKey), exists, &answer);
    return call.Finish(hr, {answer});
  }

  STDMETHOD(CreateDBFromDriveHWND)(BSTR path, BSTR aux, BSTR langA, BSTR langB, LONG one1, LONG one2,
                                   LONG hwnd) override {
    // Needs the simulated drive (online side) and the server's drive chooser.
    DDB_NOT_IMPLEMENTED(path, aux, langA, langB, one1, one2, hwnd);
  }

  STDMETHOD(SelectDeviceByBrand)(LONG brandMask, BSTR* key) override {
    DDB_CALL(brandMask);
    if (key == nullptr) return call.Finish(E_POINTER);
    // Without a chooser script the user picks the first converter of the catalogue.
    const DatabaseEntry* entry = call.model().catalogue().FirstConverter();
    std::u16string text;
    if (entry != nullptr) Model::DefaultKey(*entry, &text);
    *key = NewBstr(text);
    return call.Finish(S_OK, {text});
  }

 private:
  // DoesDBExist[V2]: the key's identity has a database; with a host key, a peripheral's database must suit
  // that host (the host key is ignored for a device that is no peripheral, or when it is the device's own).
  static HRESULT Exists(const Model& model, LONG keyForm, std::u16string_view key, std::u16string_view hostKey,
                        LONG* exists, LONG* answer) {
    if (exists == nullptr) return E_POINTER;
    if (keyForm != 1) return E_INVALIDARG;
    const std::optional<Identity> identity = Model::IdentityOfKey(key);
    if (!identity) return E_INVALIDARG;
    std::optional<HostCodes> host;
    if (!hostKey.empty() && hostKey != key) {
      const std::optional<Identity> hostIdentity = Model::IdentityOfKey(hostKey);
      if (!hostIdentity) return E_INVALIDARG;
      host = HostCodes{hostIdentity->family, hostIdentity->major, hostIdentity->minor};
    }
    *answer = model.catalogue().Find(identity->Codes(), host) != nullptr ? 1 : 0;
    *exists = *answer;
    return S_OK;
  }
};

}  // namespace

DDB_REGISTER_OBJECT(CLSID_QXDriveDBManager, CDBManager)

}  // namespace drivedb
