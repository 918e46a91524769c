// The database manager: locale, the catalogue's lists and database existence.
#include <algorithm>
#include <vector>

#include "core/Text.h"
#include "kpl/base/journal.h"
#include "server/DatabaseFiles.h"
#include "server/ObjectBase.h"
#include "server/Server.h"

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

  // The drive at the path, or without one the drive the user picks in the server's drive chooser (scripted
  // through the test control until that dialog is built), gets its databases in the listed languages: 0 when
  // they were made, S_FALSE when the user declined or cancelled.
  STDMETHOD(CreateDBFromDriveHWND)(BSTR path, BSTR aux, BSTR langA, BSTR langB, LONG one1, LONG one2,
                                   LONG hwnd) override {
    DDB_CALL(path, aux, langA, langB, one1, one2, hwnd);
    std::vector<LONG> languages;
    if (!AddLanguages(View(langA), languages) || !AddLanguages(View(langB), languages))
      return call.Finish(E_INVALIDARG);
    Server& server = Server::Instance();
    if (server.declineDatabaseCreation()) {
      kpl::Journal("drivedb", "database creation", u"declined (scripted)");
      return call.Finish(S_FALSE);
    }
    std::u16string drive(View(path));
    if (drive.empty()) {
      drive = server.chosenDrive();
      if (drive.empty()) {
        kpl::Journal("drivedb", "database creation", u"no drive chosen: declined");
        return call.Finish(S_FALSE);
      }
    }
    const std::vector<LONG>& only = server.createdLanguagesOnly();
    if (!only.empty())
      std::erase_if(languages, [&](LONG language) { return std::find(only.begin(), only.end(), language) == only.end(); });
    int added = 0;
    const HRESULT hr = call.model().CreateDatabasesFromDrive(drive, languages, &added);
    if (SUCCEEDED(hr) && added > 0) MaterialiseDatabases(call.model().catalogue());
    return call.Finish(hr, {static_cast<LONG>(added)});
  }

  STDMETHOD(SelectDeviceByBrand)(LONG brandMask, BSTR* key) override {
    DDB_CALL(brandMask);
    if (key == nullptr) return call.Finish(E_POINTER);
    // The user's pick from the chooser's queue; without one the first converter of the catalogue.
    std::u16string text;
    if (const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiDeviceByBrand)) {
      text = answer->text;
    } else if (const DatabaseEntry* entry = call.model().catalogue().FirstConverter(); entry != nullptr) {
      Model::DefaultKey(*entry, &text);
    }
    *key = NewBstr(text);
    return call.Finish(S_OK, {text});
  }

 private:
  // The comma-separated decimal languages of the text added to the list (empty items and -1 skipped, each
  // language once); false for anything else in the text.
  static bool AddLanguages(std::u16string_view text, std::vector<LONG>& languages) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(u',', start);
      if (end == std::u16string_view::npos) end = text.size();
      std::u16string_view item = text.substr(start, end - start);
      if (!item.empty()) {
        const bool negative = item.front() == u'-';
        if (negative) item.remove_prefix(1);
        if (item.empty() || item.size() > 6) return false;
        LONG value = 0;
        for (char16_t c : item) {
          if (c < u'0' || c > u'9') return false;
          value = value * 10 + (c - u'0');
        }
        if (negative) value = -value;
        if (value >= 0 && std::find(languages.begin(), languages.end(), value) == languages.end())
          languages.push_back(value);
        else if (value < -1)
          return false;
      }
      start = end + 1;
    }
    return true;
  }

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
      // A key of revision 0.0 names no device: callers that have no host pass one built of zeros.
      if (hostIdentity->major != 0 || hostIdentity->minor != 0)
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
