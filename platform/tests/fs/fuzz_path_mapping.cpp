// Fuzz target: path texts from outside (project data, registry values) through the path mapper and the
// shell's path-text functions. Input bytes are read as UTF-16LE units.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kpl/kpltest.h"

namespace {

// A small tree with mixed case, a link inside and a link out, so that lookups have something to find.
kpl::test::ScopedFileRoot* g_root = nullptr;

const kpl::test::ScopedFileRoot& Root() {
  static kpl::test::ScopedFileRoot* root = [] {
    auto* r = g_root = new kpl::test::ScopedFileRoot;
    std::atexit([] { delete g_root; });  // the folder goes when the fuzzer ends
    std::string c = r->path() + "/C";
    mkdir((c + "/Program Files").c_str(), 0700);
    mkdir((c + "/Program Files/X").c_str(), 0700);
    mkdir((c + "/Temp").c_str(), 0700);
    symlink((c + "/Temp").c_str(), (c + "/TempLink").c_str());
    symlink("/etc", (c + "/Out").c_str());
    close(open((c + "/Program Files/X/Y.txt").c_str(), O_CREAT | O_WRONLY, 0600));
    return r;
  }();
  return *root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = Root().path();
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

  for (kpl::fs::MapIntent intent :
       {kpl::fs::MapIntent::Follow, kpl::fs::MapIntent::LinkItself, kpl::fs::MapIntent::Pattern}) {
    kpl::fs::MappedPath mapped = kpl::fs::MapPath(text, intent);
    if (mapped && mapped.posix.compare(0, root.size() + 1, root + "/") != 0) __builtin_trap();  // left the root
  }
  std::u16string full;
  kpl::fs::FullWindowsPath(text, full);
  kpl::fs::WindowsPathFromPosix(std::string(reinterpret_cast<const char*>(data), size));

  // The shell's path texts: the first half is the path (at most MAX_PATH - 1 units), the rest appended.
  std::u16string first = text.substr(0, text.size() / 2), second = text.substr(text.size() / 2);
  first = first.substr(0, first.find(u'\0'));
  second = second.substr(0, second.find(u'\0'));
  if (first.size() < MAX_PATH) {
    WCHAR buffer[MAX_PATH + 1] = {};
    std::memcpy(buffer, first.data(), first.size() * sizeof(WCHAR));
    PathAppendW(buffer, second.c_str());
    WCHAR combined[MAX_PATH];
    PathCombineW(combined, first.c_str(), second.c_str());
    PathRemoveFileSpecW(buffer);
    PathFindExtensionW(buffer);
    PathFindFileNameW(buffer);
    for (const WCHAR* p = buffer; p != nullptr; p = PathFindNextComponentW(p)) {
    }
  }
  return 0;
}
