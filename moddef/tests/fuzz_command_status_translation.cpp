// Any translation file, word, language and XML server path: a translation or 0 with the word unchanged, never a
// crash; a word that no XML document can list (it holds U+FFFF, which XML does not allow) is never changed.
//
// Input: language (1 byte, signed), word length (1 byte) and the word (UTF-8), server path length (1 byte) and
// the path (UTF-8), then the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "definition/CommandStatusTranslation.h"
#include "kpl/com.h"
#include "kpl/kpltest.h"
#include "kpl/xml/classes.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Take(const uint8_t*& data, size_t& size) {
  if (size == 0) return {};
  size_t length = data[0];
  ++data;
  --size;
  if (length > size) length = size;
  std::string text(reinterpret_cast<const char*>(data), length);
  data += length;
  size -= length;
  // The texts travel as NUL-terminated strings.
  return text.substr(0, text.find('\0'));
}

void SetText(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

struct Setting {
  kpl::test::ScopedFileRoot root;
  Setting() {
    kpl::test::useInMemoryRegistry();
    CoInitialize(nullptr);
    kpl::xml::RegisterXmlClasses();
    SetText(HKEY_LOCAL_MACHINE, command_status::kDrivesKey, command_status::kFolderValue, u"C:\\Profile");
    std::filesystem::create_directories(std::filesystem::path(root.path()) / "C" / "Profile");
  }
};

void Translate(int language, const std::u16string& word) {
  CString text(word.c_str());
  const BOOL result = command_status::TranslateWord(language, text);
  Check(result == 0 || result == 1);
  if (result == 0) Check(std::u16string(text.GetString()) == word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setting setting;
  if (size == 0) return 0;
  const int language = static_cast<int8_t>(data[0]);
  ++data;
  --size;
  const std::u16string word = kpl::Utf16FromUtf8(Take(data, size));
  const std::u16string server = kpl::Utf16FromUtf8(Take(data, size));
  SetText(HKEY_CLASSES_ROOT, u"CLSID\\{88d969c0-f192-11d4-a65f-0040963251e5}\\InProcServer32", nullptr, server);
  {
    std::ofstream file(std::filesystem::path(setting.root.path()) / "C" / "Profile" / "CommandAndStatus.xml",
                       std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Translate(language, word);
  std::u16string unlisted = word;
  unlisted += u'\uFFFF';
  CString text(unlisted.c_str());
  Check(command_status::TranslateWord(language, text) == 0);
  Check(std::u16string(text.GetString()) == unlisted);
  return 0;
}
