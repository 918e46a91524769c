// For tests of page and panel plug-ins: a plug-in built beside the test, installed under the test's file root
// ("C:\Program Files\Kpl Tests") with its language bundles, loaded and registered, and released again.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kpl/fs/pathmap.h"
#include "kpl/test/files.h"
#include "kpl/win32.h"

namespace host::panels::testing {

class InstalledPlugIn {
 public:
  // `binDir` holds the build's libraries; `title` is the plug-in's file title. `extraBundles` are more language
  // bundles built for the test, each (built file name, name installed beside the plug-in).
  InstalledPlugIn(std::string binDir, std::string title,
                  std::vector<std::pair<std::string, std::string>> extraBundles = {})
      : m_binDir(std::move(binDir)), m_title(std::move(title)), m_extraBundles(std::move(extraBundles)) {}
  ~InstalledPlugIn() { Unload(); }
  InstalledPlugIn(const InstalledPlugIn&) = delete;
  InstalledPlugIn& operator=(const InstalledPlugIn&) = delete;

  // Copies the library, its English bundle (and help file, when it has one) and the extra bundles; false when a
  // file is missing.
  bool Install() {
    const std::filesystem::path folder = std::filesystem::path(kpl::test::fileRoot()) / "C" / "Program Files" / "Kpl Tests";
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    std::vector<std::pair<std::string, std::string>> files = {{m_title + ".dll", m_title + ".dll"},
                                                              {m_title + "ENU.dll", m_title + "ENU.dll"}};
    if (std::filesystem::exists(std::filesystem::path(m_binDir) / (m_title + "ENU.chm"), code))
      files.emplace_back(m_title + "ENU.chm", m_title + "ENU.chm");
    files.insert(files.end(), m_extraBundles.begin(), m_extraBundles.end());
    for (const auto& [from, to] : files) {
      if (!kpl::test::installBuiltFile(std::filesystem::path(m_binDir) / from, folder / to, code)) return false;
    }
    return true;
  }
  // Loads the library (its application object starts) and registers its classes.
  HMODULE Load() {
    m_module = LoadLibraryW(Path().c_str());
    if (m_module == nullptr) return nullptr;
    HKEY classes = nullptr;
    if (RegCreateKeyW(HKEY_CLASSES_ROOT, u"CLSID", &classes) == ERROR_SUCCESS) RegCloseKey(classes);
    if (auto registerServer = Export<HRESULT (*)()>("DllRegisterServer"); registerServer == nullptr || FAILED(registerServer()))
      return nullptr;
    return m_module;
  }
  // Ends the library (its application object's ExitInstance runs).
  void Unload() {
    if (m_module != nullptr) FreeLibrary(m_module);
    m_module = nullptr;
  }
  template <class Function>
  Function Export(const char* name) const {
    return m_module != nullptr ? reinterpret_cast<Function>(GetProcAddress(m_module, name)) : nullptr;
  }
  HRESULT CanUnloadNow() const {
    auto canUnload = Export<HRESULT (*)()>("DllCanUnloadNow");
    return canUnload != nullptr ? canUnload() : E_UNEXPECTED;
  }
  HMODULE Module() const { return m_module; }
  std::u16string Path() const { return u"C:\\Program Files\\Kpl Tests\\" + kpl::Utf16FromUtf8(m_title) + u".dll"; }

 private:
  std::string m_binDir;
  std::string m_title;
  std::vector<std::pair<std::string, std::string>> m_extraBundles;
  HMODULE m_module = nullptr;
};

}  // namespace host::panels::testing
