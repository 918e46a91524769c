// Loads one edition of the stand-in library by its file (dlopen, as the layer's binding does through the
// platform) and sends requests through its DTL entry points, waiting for each completion.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commserver/CommServerControl.h"
#include "commserver/DtlLibrary.h"

namespace commserver_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Hex(const std::string& text) {
  Bytes bytes;
  std::istringstream in(text);
  for (std::string pair; in >> pair;) bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
  return bytes;
}

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A route hop on Ethernet: port | 0x10, size, the address text, a pad byte when the size is odd.
inline Bytes EnetHop(int port, const std::string& address) {
  Bytes hop{static_cast<uint8_t>(port | 0x10), static_cast<uint8_t>(address.size())};
  hop.insert(hop.end(), address.begin(), address.end());
  if (hop.size() % 2 != 0) hop.push_back(0);
  return hop;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Completion {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  int calls = 0;
  uint32_t status = 0;
  std::thread::id thread;
};

inline void OnCompletion(void* context, uint32_t status) {
  auto* completion = static_cast<Completion*>(context);
  std::lock_guard<std::mutex> guard(completion->lock);
  completion->done = true;
  ++completion->calls;
  completion->status = status;
  completion->thread = std::this_thread::get_id();
  completion->changed.notify_all();
}

struct Reply {
  uint32_t submit = 0;
  uint32_t status = 0;
  Bytes extended;
  Bytes data;
  std::thread::id thread;
};

class Library {
 public:
  explicit Library(const char* file) : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool Loaded() const { return handle_ != nullptr; }
  template <class Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }

  // A request to the device at the end of `route` (from driver handle `driver`), completed on the stand-in's
  // thread; `room` bytes of reply room.
  Reply Send(const Bytes& route, uint8_t service, const Bytes& path, const Bytes& data = {}, uint32_t room = 506,
             uint32_t driver = 1) {
    uint8_t dtsa[dtl::kDtsaClassicSize] = {};
    const uint32_t kind = dtl::kDtsaPath, length = static_cast<uint32_t>(route.size());
    std::memcpy(dtsa, &kind, 4);
    std::memcpy(dtsa + dtl::kDtsaDriverOffset, &driver, 4);
    std::memcpy(dtsa + dtl::kDtsaPathLengthOffset, &length, 4);
    if (!route.empty()) std::memcpy(dtsa + dtl::kDtsaPathOffset, route.data(), route.size());
    return SendOn(dtsa, service, path, data, room);
  }

  Reply SendOn(void* dtsa, uint8_t service, const Bytes& path, const Bytes& data, uint32_t room) {
    Bytes sized{static_cast<uint8_t>(path.size() / 2)};
    sized.insert(sized.end(), path.begin(), path.end());
    Bytes area(room + 16, 0xEE);
    uint32_t replyLength = room, lengthSlot = room;
    Completion completion;
    Reply reply;
    reply.submit = Get<DTL_ASA_MSG_CB_Fn>("DTL_ASA_MSG_CB")(
        dtsa, service, sized.data(), data.empty() ? nullptr : data.data(), static_cast<uint32_t>(data.size()),
        area.data(), &replyLength, area.data(), &lengthSlot, 5000, OnCompletion, &completion);
    if (reply.submit != 0) return reply;
    std::unique_lock<std::mutex> guard(completion.lock);
    completion.changed.wait(guard, [&] { return completion.done; });
    EXPECT_EQ(completion.calls, 1);
    for (size_t i = room; i < area.size(); ++i) EXPECT_EQ(area[i], 0xEE) << "written past the room at " << i;
    reply.status = completion.status;
    reply.thread = completion.thread;
    if (lengthSlot <= room && replyLength <= room - lengthSlot) {
      reply.extended.assign(area.begin(), area.begin() + lengthSlot);
      reply.data.assign(area.begin() + lengthSlot, area.begin() + lengthSlot + replyLength);
    }
    return reply;
  }

 private:
  void* handle_;
};

}  // namespace commserver_test
