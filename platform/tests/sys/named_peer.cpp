// The second process of the named-object tests: reads one command a line from standard input, does it with
// the platform's calls, and answers one line on standard output ("<result> <last error> [text]").
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kpl/base/utf.h"
#include "kpl/test/files.h"
#include "kpl/win32.h"

namespace {

// Each kind of object has one slot, so commands name no handle and a slot is closed before the
// next create or open fills it. The pipe starts as INVALID_HANDLE_VALUE because CreateNamedPipeW
// and CreateFileW report failure with that value, not with null.
struct Peer {
  HANDLE mapping = nullptr;
  unsigned char* view = nullptr;
  HANDLE event = nullptr;
  HANDLE pipe = INVALID_HANDLE_VALUE;
};

// Reads the last error itself, so no other platform call may come between the call being reported
// and this one. Answer(1, "[abc]") with last error 0 gives "1 0 [abc]"; an empty text leaves the
// third field out. A newline in the text would end the answer early.
std::string Answer(long result, const std::string& text = {}) {
  std::ostringstream out;
  out << result << ' ' << GetLastError();
  if (!text.empty()) out << ' ' << text;
  return out.str();
}

std::u16string Wide(const std::string& text) { return kpl::Utf16FromUtf8(text); }

// Fields are split at white space, so names and texts cannot contain any, and a number left out
// stays 0. A call that blocks holds back the answer and every later command.
std::string Run(Peer& peer, const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "root") {
    std::string path;
    in >> path;
    return Answer(kpl::test::setFileRoot(path) ? 1 : 0);
  }
  if (command == "map-create" || command == "map-open") {
    std::string name;
    unsigned long size = 0;
    in >> name >> size;
    peer.mapping = command == "map-create"
                       ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            static_cast<DWORD>(size), Wide(name).c_str())
                       : OpenFileMappingW(FILE_MAP_WRITE, FALSE, Wide(name).c_str());
    // MapViewOfFile may change the last error, and the test needs the one from the create or open,
    // such as ERROR_ALREADY_EXISTS.
    const DWORD error = GetLastError();
    if (peer.mapping != nullptr)
      peer.view = static_cast<unsigned char*>(MapViewOfFile(peer.mapping, FILE_MAP_WRITE, 0, 0, 0));
    SetLastError(error);
    return Answer(peer.mapping != nullptr && peer.view != nullptr ? 1 : 0);
  }
  if (command == "map-view") {  // a second view of `size` bytes, unmapped at once
    unsigned long size = 0;
    in >> size;
    void* view = MapViewOfFile(peer.mapping, FILE_MAP_READ, 0, 0, size);
    const DWORD error = GetLastError();
    if (view != nullptr) UnmapViewOfFile(view);
    SetLastError(error);
    return Answer(view != nullptr ? 1 : 0);
  }
  if (command == "map-write") {
    size_t offset = 0;
    std::string text;
    in >> offset >> text;
    // The offset counts bytes from the start of the view, and no terminator is written: "map-write
    // 4 abc" changes bytes 4, 5 and 6. Nothing checks the range, so the caller must stay inside
    // the mapping.
    std::memcpy(peer.view + offset, text.data(), text.size());
    return Answer(1);
  }
  if (command == "map-read") {
    size_t offset = 0, length = 0;
    in >> offset >> length;
    return Answer(1, std::string(reinterpret_cast<const char*>(peer.view) + offset, length));
  }
  if (command == "map-close") {
    // Both calls run before either result is looked at, so the mapping handle is closed even if
    // unmapping fails.
    BOOL unmapped = UnmapViewOfFile(peer.view);
    BOOL closed = CloseHandle(peer.mapping);
    peer.view = nullptr;
    peer.mapping = nullptr;
    return Answer(unmapped && closed);
  }
  if (command == "event-create" || command == "event-open") {
    std::string name;
    int manual = 0;
    in >> name >> manual;
    peer.event = command == "event-create" ? CreateEventW(nullptr, manual, FALSE, Wide(name).c_str())
                                           : OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(name).c_str());
    return Answer(peer.event != nullptr ? 1 : 0);
  }
  if (command == "event-set") return Answer(SetEvent(peer.event));
  if (command == "event-wait") {
    unsigned long ms = 0;
    in >> ms;
    // The result here is the wait's own code, not a success flag: 0 is WAIT_OBJECT_0 and 258 is
    // WAIT_TIMEOUT.
    return Answer(static_cast<long>(WaitForSingleObject(peer.event, static_cast<DWORD>(ms))));
  }
  if (command == "event-close") return Answer(CloseHandle(peer.event));
  if (command == "pipe-server") {
    std::string name;
    in >> name;
    peer.pipe = CreateNamedPipeW(Wide(name).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                                 1, 4096, 4096, 150, nullptr);
    return Answer(peer.pipe != INVALID_HANDLE_VALUE ? 1 : 0);
  }
  // Without an OVERLAPPED this blocks until a client connects, so the test posts the command and
  // receives its answer later.
  if (command == "pipe-connect") return Answer(ConnectNamedPipe(peer.pipe, nullptr));
  if (command == "pipe-client") {
    std::string name;
    in >> name;
    peer.pipe = CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
    return Answer(peer.pipe != INVALID_HANDLE_VALUE ? 1 : 0);
  }
  if (command == "pipe-write") {  // "-" writes an empty message
    std::string text;
    in >> text;
    if (text == "-") text.clear();
    DWORD written = 0;
    return Answer(WriteFile(peer.pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  }
  if (command == "pipe-read") {
    unsigned long size = 0;
    in >> size;
    std::vector<char> buffer(size + 1);
    DWORD read = 0;
    BOOL ok = ReadFile(peer.pipe, buffer.data(), static_cast<DWORD>(size), &read, nullptr);
    // The brackets keep an empty message visible as "[]", since Answer drops an empty text.
    return Answer(ok, "[" + std::string(buffer.data(), read) + "]");
  }
  if (command == "pipe-close") {
    BOOL closed = CloseHandle(peer.pipe);
    peer.pipe = INVALID_HANDLE_VALUE;
    return Answer(closed);
  }
  return "unknown command";
}

}  // namespace

int main() {
  Peer peer;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "exit") break;
    // std::endl flushes; an answer left in the buffer would keep the test waiting.
    std::cout << Run(peer, line) << std::endl;
  }
  return 0;
}
