// The system library "msxml4.dll" as a built-in module: its class factory for the document classes, its
// exports, the classes served without registry entries, and the registry entries an installation writes.
#include <string>

#include "com/classes.h"
#include "kpl/reg/registry.h"
#include "kpl/text/guid.h"
#include "kpl/xml/classes.h"
#include "sys/modules.h"
#include "xml/document.h"

namespace kpl::xml {
namespace {

constexpr char16_t kModuleName[] = u"msxml4.dll";

// One factory serves both document classes. CreateInstance does not learn which class id was asked
// for, so the two yield the same kind of object.
class DocumentFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // A static object: references are not counted.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  // The result is a fixed nonzero number, and nothing is destroyed here.
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // CreateDocument takes no outer object, so aggregation is turned down before anything is
    // created.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return CreateDocument(iid, object);
  }
  // There is no lock count to keep, since XmlCanUnloadNow refuses unloading in any case.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// Clears the result before the class test, so a refused class id leaves null behind.
HRESULT STDAPICALLTYPE XmlGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_DOMDocument40 && clsid != CLSID_DOMDocument) return CLASS_E_CLASSNOTAVAILABLE;
  // Built on the first request for a known class and shared by later ones.
  static DocumentFactory factory;
  return factory.QueryInterface(iid, object);
}

// The library is part of the platform: it never goes.
HRESULT STDAPICALLTYPE XmlCanUnloadNow() { return S_FALSE; }

// The initializer exists for its side effects: it runs with the program's static initialization,
// and announces the module's exports and then the two classes that name the module.
const bool g_moduleRegistered = [] {
  kpl::dl::RegisterPseudoModule(kModuleName, {{"DllGetClassObject", reinterpret_cast<void*>(&XmlGetClassObject)},
                                              {"DllCanUnloadNow", reinterpret_cast<void*>(&XmlCanUnloadNow)}});
  kpl::com::RegisterBuiltInClass(CLSID_DOMDocument40, kModuleName);
  kpl::com::RegisterBuiltInClass(CLSID_DOMDocument, kModuleName);
  return true;
}();

// A null name writes the key's default value. The text is copied because a view need not end in a
// terminator, and the byte count of a REG_SZ includes it: "Both" takes (4 + 1) * 2 = 10 bytes.
LSTATUS WriteText(HKEY key, const char16_t* name, std::u16string_view text) {
  const std::u16string value(text);
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

// Creates the key or opens an existing one, then writes one or two values. The second is skipped
// if the first fails, and the key is closed either way.
LSTATUS WriteKey(const std::u16string& path, const char16_t* name, std::u16string_view text,
                 const char16_t* secondName = nullptr, std::u16string_view secondText = {}) {
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = WriteText(key, name, text);
  if (status == ERROR_SUCCESS && secondName != nullptr) status = WriteText(key, secondName, secondText);
  RegCloseKey(key);
  return status;
}

// COM looks up an in-process server in the default value of InprocServer32 below the class key.
// The class key itself carries just the description.
LSTATUS RegisterClass(REFCLSID clsid, std::u16string_view description) {
  const std::u16string classKey = u"CLSID\\" + kpl::text::GuidToText(clsid);
  LSTATUS status = WriteKey(classKey, nullptr, description);
  if (status != ERROR_SUCCESS) return status;
  return WriteKey(classKey + u"\\InprocServer32", nullptr, kXmlServerPath, u"ThreadingModel", u"Both");
}

}  // namespace

// Stops at the first error and returns it; entries written before that stay in the registry.
LSTATUS RegisterXmlClasses() {
  LSTATUS status = RegisterClass(CLSID_DOMDocument40, u"XML DOM Document 4.0");
  if (status != ERROR_SUCCESS) return status;
  return RegisterClass(CLSID_DOMDocument, u"XML DOM Document");
}

}  // namespace kpl::xml
