// Loads one edition of the stand-in library by its file (dlopen, as the layer's binding does through the
// platform) and sends requests through its DTL entry points, waiting for each completion.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// A path DTSA as the layer makes it under Classic: the route from driver handle `driver`.
struct PathDtsa {
  explicit PathDtsa(const Bytes& route, uint32_t driver = 1) {
    const uint32_t kind = dtl::kDtsaPath, length = static_cast<uint32_t>(route.size());
    std::memcpy(bytes + dtl::kDtsaKindOffset, &kind, 4);
    std::memcpy(bytes + dtl::kDtsaDriverOffset, &driver, 4);
    std::memcpy(bytes + dtl::kDtsaPathLengthOffset, &length, 4);
    if (!route.empty()) std::memcpy(bytes + dtl::kDtsaPathOffset, route.data(), route.size());
  }
  uint8_t bytes[dtl::kDtsaClassicSize] = {};
};

struct Completion {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  int calls = 0;
  uint32_t status = 0;
  std::thread::id thread;
  long osThread = 0;  // the kernel's id of that thread, never given to another while the process lives
};

inline void OnCompletion(void* context, uint32_t status) {
  auto* completion = static_cast<Completion*>(context);
  std::lock_guard<std::mutex> guard(completion->lock);
  completion->done = true;
  ++completion->calls;
  completion->status = status;
  completion->thread = std::this_thread::get_id();
  completion->osThread = syscall(SYS_gettid);
  completion->changed.notify_all();
}

struct Reply {
  uint32_t submit = 0;
  uint32_t status = 0;
  Bytes extended;
  Bytes data;
  std::thread::id thread;
  long osThread = 0;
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
    PathDtsa dtsa(route, driver);
    return SendOn(dtsa.bytes, service, path, data, room);
  }

  Reply SendOn(void* dtsa, uint8_t service, const Bytes& path, const Bytes& data, uint32_t room) {
    Pending pending(*this, dtsa, service, path, data, room);
    return pending.Wait();
  }

  // A request submitted and not yet waited for, so that a test can look at the library before its
  // completion arrives. The reply area and both length words live here.
  class Pending {
   public:
    Pending(const Library& library, void* dtsa, uint8_t service, const Bytes& path, const Bytes& data,
            uint32_t room, uint32_t timeoutMs = 5000)
        : room_(room), area_(room + 16, 0xEE), replyLength_(room), lengthSlot_(room) {
      Bytes sized{static_cast<uint8_t>(path.size() / 2)};
      sized.insert(sized.end(), path.begin(), path.end());
      submit_ = library.Get<DTL_ASA_MSG_CB_Fn>("DTL_ASA_MSG_CB")(
          dtsa, service, sized.data(), data.empty() ? nullptr : data.data(), static_cast<uint32_t>(data.size()),
          area_.data(), &replyLength_, area_.data(), &lengthSlot_, timeoutMs, OnCompletion, &completion_);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    uint32_t Submit() const { return submit_; }
    bool Done() {
      std::lock_guard<std::mutex> guard(completion_.lock);
      return completion_.done;
    }
    // The length words as the library left them.
    uint32_t ReplyLength() const { return replyLength_; }
    uint32_t LengthSlot() const { return lengthSlot_; }

    // Waits for the completion (at once when the submit failed) and reads the reply from the area.
    Reply Wait() {
      Reply reply;
      reply.submit = submit_;
      if (submit_ != 0) return reply;
      std::unique_lock<std::mutex> guard(completion_.lock);
      completion_.changed.wait(guard, [&] { return completion_.done; });
      EXPECT_EQ(completion_.calls, 1);
      for (size_t i = room_; i < area_.size(); ++i) EXPECT_EQ(area_[i], 0xEE) << "written past the room at " << i;
      reply.status = completion_.status;
      reply.thread = completion_.thread;
      reply.osThread = completion_.osThread;
      if (lengthSlot_ <= room_ && replyLength_ <= room_ - lengthSlot_) {
        reply.extended.assign(area_.begin(), area_.begin() + lengthSlot_);
        reply.data.assign(area_.begin() + lengthSlot_, area_.begin() + lengthSlot_ + replyLength_);
      }
      return reply;
    }

   private:
    uint32_t room_;
    Bytes area_;
    uint32_t replyLength_;
    uint32_t lengthSlot_;
    Completion completion_;
    uint32_t submit_ = 0;
  };

 private:
  void* handle_;
};

}  // namespace commserver_test
