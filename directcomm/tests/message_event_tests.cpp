// Message wait objects and their pool.
#include <gtest/gtest.h>

#include <vector>

#include "messaging/MessageEvent.h"

namespace {

// Take records each object in taken_ and TearDown gives it back, because the pool is shared by the
// whole process and an object kept by one test would be missing in the next.
class MessageEventPool : public ::testing::Test {
 protected:
  void SetUp() override { InitEventPoolLock(); }
  void TearDown() override {
    // Everything a test took goes back: released and both events closed.
    for (MessageEvent* event : taken_) {
      if (!event->released) ReleaseMessageEvent(event);
      event->ownEventClosed = 1;
      event->notifyEventClosed = 1;
      ReturnPooledMessageEvent(event);
    }
    DeleteEventPoolLock();
  }
  MessageEvent* Take() {
    // The check is not fatal, so a refused object comes back as null and callers test for that
    // before using it.
    MessageEvent* event = nullptr;
    EXPECT_EQ(CreateMessageEvent(&event, true), S_OK);
    if (event != nullptr) taken_.push_back(event);
    return event;
  }
  std::vector<MessageEvent*> taken_;
};

TEST_F(MessageEventPool, TheEleventhPooledObjectIsRefused) {
  for (int i = 0; i < kMessageEventPoolSize; ++i) {
    MessageEvent* event = Take();
    ASSERT_NE(event, nullptr) << i;
    EXPECT_NE(event->event, nullptr);
    EXPECT_EQ(event->status, 1u) << "taken from the pool";
    EXPECT_EQ(event->packetId, kNoPacketId);
    EXPECT_TRUE(event->pooled && event->poolMarker && event->ownEventInPlace);
  }
  // Starts as a non-null value that is never dereferenced, so the null check below proves that the
  // refused call cleared the pointer.
  MessageEvent* eleventh = reinterpret_cast<MessageEvent*>(this);
  EXPECT_EQ(CreateMessageEvent(&eleventh, true), E_OUTOFMEMORY);
  EXPECT_EQ(eleventh, nullptr);
}

TEST_F(MessageEventPool, AReleasedObjectIsTakenAgainOnlyOnceBothEventsAreClosed) {
  for (int i = 0; i < kMessageEventPoolSize; ++i) ASSERT_NE(Take(), nullptr);
  MessageEvent* first = taken_.front();
  ASSERT_EQ(ReleaseMessageEvent(first), S_OK);
  EXPECT_TRUE(first->released && first->ownEventClosed);
  EXPECT_EQ(first->event, nullptr);
  // Taken without Take(): this will be the same object as first, which taken_ already lists, and a
  // second entry would return it twice.
  MessageEvent* again = nullptr;
  EXPECT_EQ(CreateMessageEvent(&again, true), E_OUTOFMEMORY) << "its notify event is still open";
  first->notifyEventClosed = 1;  // the notify side closed its event
  ASSERT_EQ(CreateMessageEvent(&again, true), S_OK);
  EXPECT_EQ(again, first);
  // Reuse has to clear all three flags, or the object would look free while it is in use.
  EXPECT_FALSE(again->released || again->ownEventClosed || again->notifyEventClosed);
  EXPECT_NE(again->event, nullptr);
}

TEST_F(MessageEventPool, ReleaseClosesTheEventItHoldsOnce) {
  MessageEvent* event = Take();
  ASSERT_NE(event, nullptr);
  ASSERT_EQ(ReleaseMessageEvent(event), S_OK);
  ASSERT_EQ(ReleaseMessageEvent(event), S_OK) << "a second release finds the event closed and closes nothing";
  EXPECT_EQ(event->event, nullptr);
  // While a notify event stands in, the release closes that one and marks it.
  MessageEvent* other = Take();
  // Builds by hand the state in which the object's own event is already closed and the handle it
  // holds counts as the notify event.
  other->ownEventInPlace = 0;
  other->ownEventClosed = 1;
  ASSERT_EQ(ReleaseMessageEvent(other), S_OK);
  EXPECT_TRUE(other->notifyEventClosed);
  // Both closed flags are now set, so this return frees the object at once; TearDown later
  // releases and returns it again without harm.
  ReturnPooledMessageEvent(other);
  EXPECT_FALSE(other->released) << "both events closed: the object is free again";
  EXPECT_EQ(ReleaseMessageEvent(nullptr), E_INVALIDARG);
}

// Runs outside the fixture, so the pool lock is not initialised: an unpooled object must not need
// it. Its status is 0 where a pooled one has 1.
TEST(MessageEvent, AnUnpooledObjectIsMadeAndFreed) {
  MessageEvent* event = nullptr;
  ASSERT_EQ(CreateMessageEvent(&event, false), S_OK);
  EXPECT_EQ(event->status, 0u);
  EXPECT_FALSE(event->pooled || event->poolMarker);
  EXPECT_EQ(event->packetId, kNoPacketId);
  EXPECT_EQ(event->timer, nullptr);
  EXPECT_EQ(ReleaseMessageEvent(event), S_OK);  // freed: the sanitizer sees any later use
  EXPECT_EQ(CreateMessageEvent(nullptr, false), E_INVALIDARG);
}

}  // namespace
