// What the tests of the configuration-change values share: the plug-in's trace switched on into a file under
// the test's root, the ccv.dat file and the registry value that names its folder, and a fresh override put in
// place of the process-wide one (which reads its file only once per process); a record of one channel's value.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "PVComponents/TraceLog.h"
#include "kpl/kpltest.h"
#include "kpl/win32.h"
#include "model/CcvInfo.h"
#include "model/CcvInfoOverride.h"

namespace ccv_test {

inline constexpr char16_t kDrivesKey[] = u"SOFTWARE\\Corvane Software\\DrivesKPL";
// The folder the tests name in "PeripheralGroupsPath", and its place under the root.
inline constexpr char16_t kGroupsFolder[] = u"C:\\Groups";
inline constexpr char kGroupsFolderUnderRoot[] = "C/Groups";

// A record of a device that read and supports channel 1, with that value.
inline CcvInfo ChannelOneValue(int value) {
  CcvInfo ccv;
  ccv.m_bChannel1Read = 1;
  ccv.m_bChannel1Supported = 1;
  ccv.m_nChannel1Value = value;
  return ccv;
}

inline void SetRegistryText(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

inline void SetPeripheralGroupsPath(const std::u16string& folder) {
  SetRegistryText(HKEY_LOCAL_MACHINE, kDrivesKey, u"PeripheralGroupsPath", folder);
}

// Writes a file (8-bit text, exactly the bytes given) under the root, making its folders.
inline void WriteRootFile(const std::string& root, const std::string& relative, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(root) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// ccv.dat in the folder of "PeripheralGroupsPath", which is set too.
inline void WriteCcvFile(const std::string& root, const std::string& bytes) {
  SetPeripheralGroupsPath(kGroupsFolder);
  WriteRootFile(root, std::string(kGroupsFolderUnderRoot) + "/ccv.dat", bytes);
}

// An empty registry in memory from the object's construction on (for fixtures whose members need it).
struct InMemoryRegistry {
  InMemoryRegistry() { kpl::test::useInMemoryRegistry(); }
};

// A fresh override answers for the process-wide one while the object lives.
class ScopedOverride {
 public:
  ScopedOverride() { ReplaceCcvInfoOverrideForTesting(&override_); }
  ~ScopedOverride() { ReplaceCcvInfoOverrideForTesting(nullptr); }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;
  CcvInfoOverride& get() { return override_; }

 private:
  CcvInfoOverride override_;
};

// The plug-in's trace switched on (every level) into "C:\Trace\Components\Dump_Olbrecht.txt" under the root, in
// the registry in use, while the object lives.
class TraceCapture {
 public:
  explicit TraceCapture(std::string root) : root_(std::move(root)) {
    SetRegistryText(HKEY_LOCAL_MACHINE, u"Software\\Corvane Zovuvorire\\Common", u"Path", u"C:\\Trace");
    std::filesystem::create_directories(std::filesystem::path(root_) / "C" / "Trace" / "Components");
    CloseTraceLogFiles();
    g_bDumpDebugData = 1;
    g_nDebugLogLevel = 3;
  }
  ~TraceCapture() {
    CloseTraceLogFiles();
    g_bDumpDebugData = 0;
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // The whole dump as text.
  std::u16string Text() const {
    std::ifstream in(std::filesystem::path(root_) / "C" / "Trace" / "Components" / "Dump_Olbrecht.txt",
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
  }
  // How many entries hold the text.
  int Count(std::u16string_view needle) const {
    const std::u16string text = Text();
    int count = 0;
    for (size_t at = text.find(needle); at != std::u16string::npos; at = text.find(needle, at + needle.size()))
      ++count;
    return count;
  }
  std::string Utf8() const { return kpl::Utf8FromUtf16(Text()); }

 private:
  std::string root_;
};

}  // namespace ccv_test
