// Loading type libraries (from files, module resources and the registry) and registering them under
// HKCR\TypeLib and HKCR\Interface.
#include "kpl/com/typelib.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "com/typelib_model.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/fs/pathmap.h"
#include "kpl/reg/batch.h"
#include "kpl/reg/registry.h"
#include "kpl/res/resource.h"
#include "kpl/sys/dl.h"
#include "kpl/text/cstring.h"
#include "kpl/text/guid.h"

namespace {

using kpl::com::tlb::Library;

// Applies to files that ReadWholeFile takes into memory. A library held as a module resource does
// not pass this check.
constexpr size_t kMaxTypeLibBytes = 16u << 20;

// The automation marshallers that interface keys name.
constexpr char16_t kOleAutomationProxy[] = u"{00020424-0000-0000-C000-000000000046}";
constexpr char16_t kDispatchProxy[] = u"{00020420-0000-0000-C000-000000000046}";

// The last step shared by the load paths. The parser's message goes to the journal, and the caller
// just sees TYPE_E_INVDATAREAD. On that return *library is not written, so the callers null it
// beforehand.
HRESULT FromText(std::string_view text, ITypeLib** library) {
  auto parsed = std::make_shared<Library>();
  std::string error;
  if (!kpl::com::tlb::ParseLibrary(text, *parsed, error)) {
    kpl::Journal("typelib", "LoadTypeLib", kpl::Utf16FromUtf8(error));
    return TYPE_E_INVDATAREAD;
  }
  *library = kpl::com::tlb::NewTypeLibObject(std::move(parsed));
  return *library == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Whether the bytes are a type library text rather than a module: after blank and comment lines the format line.
bool LooksLikeText(std::string_view bytes) {
  // The parser skips the same UTF-8 mark, so a text that starts with one is recognised here and
  // still reads correctly there.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  while (!bytes.empty()) {
    const size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    bytes.remove_prefix(start);
    // A prefix test is enough to pick the route. "kpltypelib 2" also passes and is then refused by
    // the parser, which can name the line, instead of being tried as a module.
    if (bytes[0] != '#') return bytes.substr(0, 10) == "kpltypelib";
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return false;
    bytes.remove_prefix(end + 1);
  }
  return false;
}

// The size is found by seeking to the end, and a failed or oversized answer returns before any
// memory is reserved. An empty file succeeds with empty bytes, which LooksLikeText then turns
// down.
bool ReadWholeFile(const std::string& posixPath, std::string& bytes) {
  std::ifstream in(posixPath, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<size_t>(size) > kMaxTypeLibBytes) return false;
  in.seekg(0);
  bytes.resize(static_cast<size_t>(size));
  return static_cast<bool>(in.read(bytes.data(), size));
}

// Whether the file is a shared library: its type library is a resource, however large the library is.
bool IsLibraryFile(const std::string& posixPath) {
  std::ifstream in(posixPath, std::ios::binary);
  char magic[4] = {};
  // The literal is in two pieces because E is a hex digit: written as one, the escape would run on
  // into it. A file shorter than four bytes fails the read and counts as no library.
  return in.read(magic, sizeof magic) && std::string_view(magic, sizeof magic) == std::string_view("\x7F" "ELF", 4);
}

// A module the process already has is used through its existing handle, which GetModuleHandleW
// returns without adding a reference, so that branch must not free it. The handle opened below is
// this function's own and is freed here.
HRESULT FromModuleFile(const std::u16string& path, UINT index, ITypeLib** library) {
  if (HMODULE loaded = GetModuleHandleW(path.c_str())) return kpl::com::LoadTypeLibFromModule(loaded, index, library);
  // Opened as data because just the resource is wanted; the module's own initialisation code is
  // not run for that.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return TYPE_E_CANTLOADLIBRARY;
  const HRESULT hr = kpl::com::LoadTypeLibFromModule(module, index, library);
  // Freeing before the caller uses the result works because parsing has copied the text into the
  // Library's own strings and numbers; none of its fields point into the resource.
  FreeLibrary(module);
  return hr;
}

// "path\N": the path and N; false when the text does not end that way.
bool SplitResourceIndex(std::u16string_view path, std::u16string& file, UINT& index) {
  const size_t slash = path.rfind(u'\\');
  // The length test allows the backslash and at most five digits, so value stays at or below 99999
  // and cannot overflow before the 16-bit check. For "C:\a\x.dll\2" the results are "C:\a\x.dll"
  // and 2. The outputs are not touched when the answer is false.
  if (slash == std::u16string_view::npos || slash + 1 == path.size() || path.size() - slash > 6) return false;
  UINT value = 0;
  for (char16_t c : path.substr(slash + 1)) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + static_cast<UINT>(c - u'0');
  }
  if (value == 0 || value > 0xFFFF) return false;
  file.assign(path.substr(0, slash));
  index = value;
  return true;
}

// Lower-case hexadecimal without prefix or leading zeros, the spelling used for version and locale
// keys: locale 1033 becomes "409".
std::u16string Hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return kpl::Utf16FromUtf8(buffer);
}

// Both halves are hexadecimal, so version 1.10 is the key "1.a". FindVersionKey reads the names
// back the same way.
std::u16string VersionText(WORD major, WORD minor) { return Hex(major) + u"." + Hex(minor); }

std::u16string LibraryKey(REFGUID libid) { return u"TypeLib\\" + kpl::text::GuidToText(libid); }

// A null name sets the key's default value. RegCreateKeyExW also creates missing parent keys, so
// callers can pass a deep path such as the version key followed by "\0\win32" in one step.
LSTATUS WriteText(const std::u16string& path, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // The byte count includes the terminating null, as REG_SZ data should: a text of three units is
  // written as 8 bytes.
  status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status;
}

// The first query gets type and size, the second the data. A value that is not a string counts as
// absent, and text changes only on success.
bool ReadText(const std::u16string& path, const char16_t* name, std::u16string& text) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ);
  if (ok) {
    // Stored data may lack its terminator, so the buffer has one spare zeroed unit: 8 bytes of
    // data get room for 5 units. Assigning from c_str() then cuts the text at the first null.
    std::u16string buffer(size / sizeof(char16_t) + 1, u'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
    ok = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) == ERROR_SUCCESS;
    if (ok) text.assign(buffer.c_str());
  }
  RegCloseKey(key);
  return ok;
}

// A key that cannot be opened gives the same empty list as a key without subkeys. The names are
// collected before returning, so a caller can delete keys while it walks the list without
// disturbing the enumeration by index.
std::vector<std::u16string> Subkeys(const std::u16string& path) {
  std::vector<std::u16string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char16_t name[KPL_REG_MAX_KEY_NAME + 1];
    // RegEnumKeyExW replaces the capacity with the length of the name it found, so this has to be
    // set again in each round.
    DWORD length = KPL_REG_MAX_KEY_NAME + 1;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names;
}

bool ParseHex(std::u16string_view text, unsigned& value) {
  // Eight hex digits are the most a 32-bit unsigned holds, so the loop below cannot overflow.
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char16_t c : text) {
    int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                         : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

// The registered version key: major.minor, or the highest minor version of that major above it.
bool FindVersionKey(REFGUID libid, WORD major, WORD minor, std::u16string& versionKey) {
  // Starting below zero lets minor version 0 win when 0 is asked for.
  int best = -1;
  for (const std::u16string& name : Subkeys(LibraryKey(libid))) {
    const size_t dot = name.find(u'.');
    unsigned maj = 0, min = 0;
    if (dot == std::u16string::npos || !ParseHex(std::u16string_view(name).substr(0, dot), maj) ||
        !ParseHex(std::u16string_view(name).substr(dot + 1), min))
      continue;
    // The largest minor at or above the requested one is taken. Asked for 1.2 with keys 1.1, 1.3,
    // 1.a and 2.0, this settles on 1.a, which is minor 10. Names that do not parse as two hex
    // numbers were skipped above.
    if (maj == major && min >= minor && static_cast<int>(min) > best) {
      best = static_cast<int>(min);
      versionKey = LibraryKey(libid) + u"\\" + name;
    }
  }
  return best >= 0;
}

HRESULT RegisteredPath(REFGUID libid, WORD major, WORD minor, LCID lcid, std::u16string& path) {
  std::u16string versionKey;
  if (!FindVersionKey(libid, major, minor, versionKey)) return TYPE_E_LIBNOTREGISTERED;
  // From the exact locale to its primary language (the low ten bits) to neutral: 0x409 tries the
  // keys "409", "9" and "0". The first one with a non-empty win32 path wins.
  const unsigned candidates[] = {lcid, static_cast<unsigned>(lcid & 0x3FF), 0u};
  for (unsigned candidate : candidates)
    if (ReadText(versionKey + u"\\" + Hex(candidate) + u"\\win32", nullptr, path) && !path.empty()) return S_OK;
  return TYPE_E_LIBNOTREGISTERED;
}

// Deletes HKCR\Interface\{iid} keys whose TypeLib names this library and version.
void RemoveInterfaceKeys(REFGUID libid, const std::u16string& version) {
  const std::u16string libidText = kpl::text::GuidToText(libid);
  // Nothing leads from a library to its interfaces, so the whole Interface key is walked. Both the
  // library id and the version must match, which leaves alone an interface that another library or
  // another version has since registered as its own.
  for (const std::u16string& name : Subkeys(u"Interface")) {
    const std::u16string typeLibKey = u"Interface\\" + name + u"\\TypeLib";
    std::u16string owner, ownerVersion;
    if (!ReadText(typeLibKey, nullptr, owner) || kpl::text::CompareNoCase(owner, libidText) != 0) continue;
    if (!ReadText(typeLibKey, u"Version", ownerVersion) || kpl::text::CompareNoCase(ownerVersion, version) != 0)
      continue;
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"Interface\\" + name).c_str());
  }
}

// The type libraries loaded through the registry, kept for the life of the process (as a COM runtime keeps
// them) and shared by every caller: each event sink looks its interface up, and parsing the library again for
// every sink of every module is most of the cost of opening a large project. An entry is used again only
// while the registry names the same file under the same file root; like a COM runtime, the process does not
// look at the file again (one rebuilt meanwhile is read by the next process).
class RegisteredLibraries {
 public:
  static RegisteredLibraries& Instance() {
    static auto* libraries = new RegisteredLibraries;  // outlives static destruction: libraries may be released late
    return *libraries;
  }

  // The reference for the caller is added while the lock is held; otherwise a concurrent Keep
  // could release the entry's reference between the lookup and the AddRef. A mismatch of path or
  // root answers null and leaves the stale entry for Keep to replace.
  ITypeLib* Find(REFGUID libid, WORD major, WORD minor, LCID lcid, const std::u16string& path,
                 const std::string& root) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = entries_.find(Key(libid, major, minor, lcid));
    if (it == entries_.end() || it->second.path != path || it->second.root != root) return nullptr;
    it->second.library->AddRef();
    return it->second.library;
  }

  // Takes a reference of its own beside the caller's. The lock is not held while a library is
  // being loaded, so two threads can both miss and load; the later Keep then replaces the earlier
  // entry, and the first caller's object lives on by its own reference.
  void Keep(REFGUID libid, WORD major, WORD minor, LCID lcid, const std::u16string& path, const std::string& root,
            ITypeLib* library) {
    std::lock_guard<std::mutex> guard(lock_);
    Entry& entry = entries_[Key(libid, major, minor, lcid)];
    if (entry.library != nullptr) entry.library->Release();
    library->AddRef();
    entry = Entry{path, root, library};
  }

 private:
  using LibraryKey = std::tuple<std::u16string, WORD, WORD, LCID>;
  struct Entry {
    std::u16string path;
    std::string root;             // the folder that stood for the drives when it was loaded
    ITypeLib* library = nullptr;  // one reference held
  };
  // The version in the key is the one asked for, not the one found: requests for 1.0 and 1.2 that
  // are both answered by a registered 1.3 get separate entries.
  static LibraryKey Key(REFGUID libid, WORD major, WORD minor, LCID lcid) {
    return {kpl::text::GuidToText(libid), major, minor, lcid};
  }

  std::mutex lock_;
  std::map<LibraryKey, Entry> entries_;
};

}  // namespace

extern "C" {

// Tries a module already loaded, then an existing file judged by its content, and last the
// "path\N" form. A plain module path uses resource 1.
HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** library) {
  if (library == nullptr) return E_POINTER;
  *library = nullptr;
  if (path == nullptr || *path == 0) return E_INVALIDARG;
  const std::u16string text(path);
  if (GetModuleHandleW(text.c_str()) != nullptr) return FromModuleFile(text, 1, library);
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(text);
  if (mapped && mapped.exists) {
    // Has to come before ReadWholeFile, whose size limit would refuse a large module that carries
    // a small library.
    if (IsLibraryFile(mapped.posix)) return FromModuleFile(text, 1, library);
    std::string bytes;
    if (!ReadWholeFile(mapped.posix, bytes)) return TYPE_E_CANTLOADLIBRARY;
    if (LooksLikeText(bytes)) return FromText(bytes, library);
    return FromModuleFile(text, 1, library);
  }
  std::u16string file;
  UINT index = 0;
  // Reached only when the text maps to no existing file, so a real file named "3" is opened as a
  // file and not taken for resource 3 of its folder.
  if (SplitResourceIndex(text, file, index)) return FromModuleFile(file, index, library);
  return TYPE_E_CANTLOADLIBRARY;
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** library) {
  if (library == nullptr) return E_POINTER;
  *library = nullptr;
  std::u16string path;
  HRESULT hr = RegisteredPath(libid, major, minor, lcid, path);
  if (FAILED(hr)) return hr;
  // Read once, so that the lookup and the later Keep use the same root as part of the entry's
  // identity.
  const std::string root = kpl::fs::FileRoot();
  if (ITypeLib* kept = RegisteredLibraries::Instance().Find(libid, major, minor, lcid, path, root)) {
    *library = kept;
    return S_OK;
  }
  ITypeLib* loaded = nullptr;
  hr = LoadTypeLib(path.c_str(), &loaded);
  if (FAILED(hr)) return hr;
  TLIBATTR* attributes = nullptr;
  hr = loaded->GetLibAttr(&attributes);
  // The registry may name a file that holds a different library. The id is compared before the
  // attributes go back to their owner, and a mismatch is reported as not registered and does not
  // enter the shared table.
  const bool same = SUCCEEDED(hr) && attributes->guid == libid;
  if (attributes != nullptr) loaded->ReleaseTLibAttr(attributes);
  if (!same) {
    loaded->Release();
    return TYPE_E_LIBNOTREGISTERED;
  }
  // Keep adds its own reference, so the one that came from LoadTypeLib passes to the caller.
  RegisteredLibraries::Instance().Keep(libid, major, minor, lcid, path, root, loaded);
  *library = loaded;
  return S_OK;
}

// Answers the path as the registry holds it, without testing that the file exists. The caller owns
// the returned BSTR.
HRESULT QueryPathOfRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, BSTR* path) {
  if (path == nullptr) return E_POINTER;
  *path = nullptr;
  std::u16string text;
  const HRESULT hr = RegisteredPath(libid, major, minor, lcid, text);
  if (FAILED(hr)) return hr;
  *path = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *path == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT RegisterTypeLib(ITypeLib* library, LPCOLESTR fullPath, LPCOLESTR helpDir) {
  if (library == nullptr || fullPath == nullptr) return E_INVALIDARG;
  TLIBATTR* attributes = nullptr;
  HRESULT hr = library->GetLibAttr(&attributes);
  if (FAILED(hr)) return hr;
  // Copied by value because the structure belongs to the library and is handed back on the next
  // line.
  const TLIBATTR lib = *attributes;
  library->ReleaseTLibAttr(attributes);
  BSTR name = nullptr, doc = nullptr;
  library->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
  // The library's help text describes it when there is one, else its name. The copy is made before
  // both BSTRs are freed.
  const std::u16string description(SysStringLen(doc) != 0 ? kpl::com::BstrView(doc) : kpl::com::BstrView(name));
  SysFreeString(name);
  SysFreeString(doc);

  const std::u16string libidText = kpl::text::GuidToText(lib.guid);
  const std::u16string version = VersionText(lib.wMajorVerNum, lib.wMinorVerNum);
  const std::u16string versionKey = LibraryKey(lib.guid) + u"\\" + version;
  kpl::reg::ChangeBatch batch;  // the library and its interfaces in one write of the registry
  LSTATUS status = WriteText(versionKey, nullptr, description);
  // Under the neutral locale, whatever the library's own, so that every locale finds it.
  if (status == ERROR_SUCCESS) status = WriteText(versionKey + u"\\0\\win32", nullptr, fullPath);
  if (status == ERROR_SUCCESS)
    status = WriteText(versionKey + u"\\FLAGS", nullptr, kpl::Utf16FromUtf8(std::to_string(lib.wLibFlags)));
  if (status == ERROR_SUCCESS)
    status = WriteText(versionKey + u"\\HELPDIR", nullptr, helpDir != nullptr ? helpDir : u"");
  // A failed registry write ends the loop through status, while a type whose information cannot be
  // fetched is skipped.
  for (UINT i = 0; status == ERROR_SUCCESS && i < library->GetTypeInfoCount(); ++i) {
    ITypeInfo* info = nullptr;
    if (FAILED(library->GetTypeInfo(i, &info))) continue;
    TYPEATTR* type = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&type))) {
      const bool dispatch = type->typekind == TKIND_DISPATCH;
      const bool automation =
          type->typekind == TKIND_INTERFACE && (type->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION));
      // Coclasses, records and plain interfaces get no key, since the two proxies named here
      // marshal automation interfaces: dispinterfaces use the dispatch one, dual and oleautomation
      // interfaces the other.
      if (dispatch || automation) {
        BSTR typeName = nullptr;
        info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr);
        const std::u16string key = u"Interface\\" + kpl::text::GuidToText(type->guid);
        const char16_t* proxy = dispatch ? kDispatchProxy : kOleAutomationProxy;
        status = WriteText(key, nullptr, std::u16string(kpl::com::BstrView(typeName)));
        if (status == ERROR_SUCCESS) status = WriteText(key + u"\\ProxyStubClsid", nullptr, proxy);
        if (status == ERROR_SUCCESS) status = WriteText(key + u"\\ProxyStubClsid32", nullptr, proxy);
        if (status == ERROR_SUCCESS) status = WriteText(key + u"\\TypeLib", nullptr, libidText);
        // RemoveInterfaceKeys compares this version together with the library id, so both must be
        // written in the same spelling it later looks for.
        if (status == ERROR_SUCCESS) status = WriteText(key + u"\\TypeLib", u"Version", version);
        SysFreeString(typeName);
      }
      info->ReleaseTypeAttr(type);
    }
    info->Release();
  }
  // Reached after a failed write as well; S_OK needs both the writes and the end of the batch to
  // succeed.
  const LSTATUS written = batch.End();
  return status == ERROR_SUCCESS && written == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Works on exactly the version given, unlike the lookups above, which accept a higher minor
// version. The key is opened first just to learn whether that version is registered.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND) {
  const std::u16string version = VersionText(major, minor);
  const std::u16string versionKey = LibraryKey(libid) + u"\\" + version;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, versionKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return TYPE_E_REGISTRYACCESS;
  RegCloseKey(key);
  kpl::reg::ChangeBatch batch;
  // The locale's own key when there is one, else the neutral one that registration writes.
  if (RegDeleteTreeW(HKEY_CLASSES_ROOT, (versionKey + u"\\" + Hex(lcid)).c_str()) == ERROR_FILE_NOT_FOUND)
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (versionKey + u"\\0").c_str());
  // The version stays while another locale of it is registered.
  bool otherLocale = false;
  for (const std::u16string& name : Subkeys(versionKey))
    if (kpl::text::CompareNoCase(name, u"FLAGS") != 0 && kpl::text::CompareNoCase(name, u"HELPDIR") != 0)
      otherLocale = true;
  if (!otherLocale) {
    // Interface keys record a library id and version but no locale, so they can go only when the
    // last locale of this version has gone.
    RemoveInterfaceKeys(libid, version);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, versionKey.c_str());
    if (Subkeys(LibraryKey(libid)).empty()) RegDeleteTreeW(HKEY_CLASSES_ROOT, LibraryKey(libid).c_str());
  }
  return batch.End() == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

}  // extern "C"

namespace kpl::com {

// The module needs to stay loaded just for the duration of the call. The resource's size gives the
// text's length, as resource data carries no terminator to rely on.
HRESULT LoadTypeLibFromModule(HMODULE module, UINT index, ITypeLib** library) {
  if (library == nullptr) return E_POINTER;
  *library = nullptr;
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(index), u"TYPELIB");
  if (resource == nullptr) return TYPE_E_CANTLOADLIBRARY;
  HGLOBAL data = LoadResource(module, resource);
  const void* bytes = data != nullptr ? LockResource(data) : nullptr;
  if (bytes == nullptr) return TYPE_E_CANTLOADLIBRARY;
  return FromText(std::string_view(static_cast<const char*>(bytes), SizeofResource(module, resource)), library);
}

// Runs the same parser as loading does but drops the result, so a text accepted here also parses
// there. The error pointer may be null and is left alone on success.
HRESULT CheckTypeLibText(std::string_view text, std::string* error) {
  Library library;
  std::string message;
  if (tlb::ParseLibrary(text, library, message)) return S_OK;
  if (error != nullptr) *error = message;
  return TYPE_E_INVDATAREAD;
}

HRESULT LoadTypeLibFromText(std::string_view text, ITypeLib** library) {
  if (library == nullptr) return E_POINTER;
  *library = nullptr;
  return FromText(text, library);
}

// Gives the VARTYPE with which a VARIANT can carry the described type, or VT_EMPTY when it cannot.
// Pointers and arrays are worked out from the inside: the inner type is resolved by recursion and
// then gets its VT_BYREF or VT_ARRAY bit.
VARTYPE VariantTypeOf(ITypeInfo* owner, const TYPEDESC& type) {
  switch (type.vt) {
    case VT_PTR: {
      if (type.lptdesc == nullptr) return VT_EMPTY;
      const TYPEDESC& inner = *type.lptdesc;
      if (inner.vt == VT_USERDEFINED) {
        // A pointer to an interface is the interface value; a pointer to a record is not carried.
        const VARTYPE target = VariantTypeOf(owner, inner);
        return target == VT_UNKNOWN || target == VT_DISPATCH ? target : VARTYPE(VT_EMPTY);
      }
      const VARTYPE target = VariantTypeOf(owner, inner);
      // A VARIANT has one by-reference bit. A pointer to VT_I4 becomes VT_BYREF|VT_I4, and a
      // pointer to that is refused here. A pointer to a dispatch interface pointer still works,
      // because the inner pointer resolved to plain VT_DISPATCH.
      if (target == VT_EMPTY || (target & VT_BYREF)) return VT_EMPTY;
      return static_cast<VARTYPE>(target | VT_BYREF);
    }
    case VT_SAFEARRAY: {
      if (type.lptdesc == nullptr) return VT_EMPTY;
      const VARTYPE element = VariantTypeOf(owner, *type.lptdesc);
      // An element that is itself a reference or an array has no encoding, as each bit can be set
      // just once. SAFEARRAY of BSTR gives VT_ARRAY|VT_BSTR.
      if (element == VT_EMPTY || (element & (VT_BYREF | VT_ARRAY))) return VT_EMPTY;
      return static_cast<VARTYPE>(element | VT_ARRAY);
    }
    case VT_USERDEFINED: {
      // Only reached through VT_PTR for interfaces: answers the interface kind.
      if (owner == nullptr) return VT_EMPTY;
      ITypeInfo* referenced = nullptr;
      if (FAILED(owner->GetRefTypeInfo(type.hreftype, &referenced))) return VT_EMPTY;
      TYPEATTR* attributes = nullptr;
      VARTYPE result = VT_EMPTY;
      if (SUCCEEDED(referenced->GetTypeAttr(&attributes))) {
        // The dual flag is tested before the plain interface kind, because a dual interface may be
        // described as TKIND_INTERFACE and would otherwise be answered as VT_UNKNOWN. Records and
        // coclasses match neither test and stay VT_EMPTY.
        if (attributes->typekind == TKIND_DISPATCH || (attributes->wTypeFlags & TYPEFLAG_FDUAL))
          result = VT_DISPATCH;
        else if (attributes->typekind == TKIND_INTERFACE)
          result = VT_UNKNOWN;
        referenced->ReleaseTypeAttr(attributes);
      }
      referenced->Release();
      return result;
    }
    case VT_VOID:
    case VT_HRESULT:
      return VT_EMPTY;
    default:
      return type.vt;
  }
}

}  // namespace kpl::com
