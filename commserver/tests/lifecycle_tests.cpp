// The library's life in one process: editions loaded, unloaded and loaded again, and a completion that
// uninitialises the library from the library's own thread.
#include <gtest/gtest.h>

#include "LibraryFixture.h"

namespace commserver_test {
namespace {

const Bytes kLifecycleDrive = EnetHop(2, "192.168.1.20");
const Bytes kLifecycleIdentityPath = Hex("20 01 24 01");

CsCounters Counters(const Library& library) {
  CsCounters counters{};
  library.Get<CsCtl_GetCounters_Fn>("CsCtl_GetCounters")(&counters);
  return counters;
}

bool StillLoaded(const char* file) {
  void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

struct EditionStep {
  const char* name;
  const char* file;
  bool classicOnlyNames;
};

TEST(EditionSequence, ClassicEnterpriseClassicInOneProcess) {
  const EditionStep steps[] = {
      {"Classic", COMMSERVER_CLASSIC_PATH, true},
      {"Enterprise", COMMSERVER_ENTERPRISE_PATH, false},
      {"Classic again", COMMSERVER_CLASSIC_PATH, true},
  };
  for (const EditionStep& step : steps) {
    SCOPED_TRACE(step.name);
    Completion leftOver;
    Bytes area(64);
    uint32_t replyLength = 64, lengthSlot = 64;
    {
      Library library(step.file);
      ASSERT_TRUE(library.Loaded()) << dlerror();
      // A fresh instance: nothing counted, not initialised, nothing logged.
      const CsCounters fresh = Counters(library);
      EXPECT_EQ(fresh.initCalls, 0u);
      EXPECT_EQ(fresh.requests, 0u);
      EXPECT_EQ(library.Get<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")(), 0u);
      EXPECT_EQ(library.Get<void*>("DTL_PCCC_MSG") != nullptr, step.classicOnlyNames);
      ASSERT_EQ(library.Get<DTL_INIT_KMO_EX_Fn>("DTL_INIT_KMO_EX")(1, 0, 0x20002), 0u);
      const Reply reply = library.Send(kLifecycleDrive, 0x01, kLifecycleIdentityPath);
      EXPECT_EQ(reply.status, 0u);
      EXPECT_GE(reply.data.size(), 16u);
      // A request still pending when the library goes is cancelled by the unload.
      const CsFault never{0, kCsFaultNeverComplete, 0, nullptr, 0};
      ASSERT_EQ(library.Get<CsCtl_AddFault_Fn>("CsCtl_AddFault")(&never), 0u);
      PathDtsa dtsa(kLifecycleDrive);
      const uint8_t path[] = {2, 0x20, 0x01, 0x24, 0x01};
      ASSERT_EQ(library.Get<DTL_ASA_MSG_CB_Fn>("DTL_ASA_MSG_CB")(dtsa.bytes, 0x01, path, nullptr, 0, area.data(),
                                                                  &replyLength, area.data(), &lengthSlot, 5000,
                                                                  OnCompletion, &leftOver),
                0u);
    }
    EXPECT_FALSE(StillLoaded(step.file));
    std::lock_guard<std::mutex> guard(leftOver.lock);
    EXPECT_TRUE(leftOver.done);
    EXPECT_EQ(leftOver.calls, 1);
    EXPECT_EQ(leftOver.status, dtl::kCancelled);
  }
}

// A completion that calls DTL_UNINIT, on the stand-in's thread.
struct UninitOnCompletion {
  DTL_UNINIT_Fn uninit = nullptr;
  Completion completion;
};

void UninitThenComplete(void* context, uint32_t status) {
  auto* self = static_cast<UninitOnCompletion*>(context);
  self->uninit(0);
  OnCompletion(&self->completion, status);
}

class UninitFromCompletionTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.Loaded()) << dlerror();
    ASSERT_EQ(library_.Get<CsCtl_Reset_Fn>("CsCtl_Reset")(), 0u);
  }
  Library library_{GetParam()};
};

// The thread cannot join itself: the other pending requests complete cancelled inside the call, on that
// thread, and the thread ends once the completion returns; the library then starts again as usual.
TEST_P(UninitFromCompletionTest, CancelsTheRestOnItsOwnThreadAndStartsAgain) {
  auto init = library_.Get<DTL_INIT_KMO_EX_Fn>("DTL_INIT_KMO_EX");
  auto send = library_.Get<DTL_ASA_MSG_CB_Fn>("DTL_ASA_MSG_CB");
  ASSERT_EQ(init(1, 0, 0x20002), 0u);
  const CsFault never{1, kCsFaultNeverComplete, 0, nullptr, 0};
  ASSERT_EQ(library_.Get<CsCtl_AddFault_Fn>("CsCtl_AddFault")(&never), 0u);
  PathDtsa dtsa(kLifecycleDrive);
  const uint8_t path[] = {2, 0x20, 0x01, 0x24, 0x01};
  Bytes areas[2] = {Bytes(64), Bytes(64)};
  uint32_t lengths[2][2] = {{64, 64}, {64, 64}};
  Completion pending;
  UninitOnCompletion uninitializing;
  uninitializing.uninit = library_.Get<DTL_UNINIT_Fn>("DTL_UNINIT");
  ASSERT_EQ(send(dtsa.bytes, 0x01, path, nullptr, 0, areas[0].data(), &lengths[0][0], areas[0].data(),
                 &lengths[0][1], 5000, OnCompletion, &pending),
            0u);
  ASSERT_EQ(send(dtsa.bytes, 0x01, path, nullptr, 0, areas[1].data(), &lengths[1][0], areas[1].data(),
                 &lengths[1][1], 5000, UninitThenComplete, &uninitializing),
            0u);
  {
    std::unique_lock<std::mutex> guard(uninitializing.completion.lock);
    uninitializing.completion.changed.wait(guard, [&] { return uninitializing.completion.done; });
    EXPECT_EQ(uninitializing.completion.status, 0u);
    EXPECT_NE(uninitializing.completion.thread, std::this_thread::get_id());
  }
  {
    std::lock_guard<std::mutex> guard(pending.lock);
    ASSERT_TRUE(pending.done) << "cancelled inside DTL_UNINIT";
    EXPECT_EQ(pending.status, dtl::kCancelled);
    EXPECT_EQ(pending.thread, uninitializing.completion.thread);
  }
  EXPECT_EQ(Counters(library_).initNesting, 0u);

  ASSERT_EQ(init(1, 0, 0x20002), 0u);
  const Reply reply = library_.Send(kLifecycleDrive, 0x01, kLifecycleIdentityPath);
  EXPECT_EQ(reply.status, 0u);
  EXPECT_NE(reply.thread, std::this_thread::get_id());
  library_.Get<DTL_UNINIT_Fn>("DTL_UNINIT")(0);
  EXPECT_EQ(Counters(library_).outstanding, 0u);
}

// The library's thread is kept from one initialisation to the next: a caller that initialises, sends and
// uninitialises again and again (the layer does at every splice) does not start and join a thread each time.
// What was pending at the uninitialisation completes cancelled inside the call all the same.
TEST_P(UninitFromCompletionTest, KeepsItsThreadFromOneInitialisationToTheNext) {
  auto init = library_.Get<DTL_INIT_KMO_EX_Fn>("DTL_INIT_KMO_EX");
  auto uninit = library_.Get<DTL_UNINIT_Fn>("DTL_UNINIT");
  std::vector<long> threads;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(init(1, 0, 0x20002), 0u);
    const Reply reply = library_.Send(kLifecycleDrive, 0x01, kLifecycleIdentityPath);
    EXPECT_EQ(reply.status, 0u);
    threads.push_back(reply.osThread);
    const CsFault never{0, kCsFaultNeverComplete, 0, nullptr, 0};
    ASSERT_EQ(library_.Get<CsCtl_AddFault_Fn>("CsCtl_AddFault")(&never), 0u);
    PathDtsa dtsa(kLifecycleDrive);
    Library::Pending pending(library_, dtsa.bytes, 0x01, kLifecycleIdentityPath, {}, 64);
    ASSERT_EQ(pending.Submit(), 0u);
    uninit(0);
    ASSERT_TRUE(pending.Done()) << "cancelled inside DTL_UNINIT";
    EXPECT_EQ(pending.Wait().status, dtl::kCancelled);
    EXPECT_EQ(Counters(library_).outstanding, 0u);
  }
  EXPECT_NE(threads[0], syscall(SYS_gettid));
  EXPECT_EQ(threads[1], threads[0]);
  EXPECT_EQ(threads[2], threads[0]);
}

INSTANTIATE_TEST_SUITE_P(Editions, UninitFromCompletionTest,
                         ::testing::Values(COMMSERVER_CLASSIC_PATH, COMMSERVER_ENTERPRISE_PATH));

}  // namespace
}  // namespace commserver_test
