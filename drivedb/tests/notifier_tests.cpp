// The notifier through COM: registration and the request records, delivery on the notifier's own thread only
// to started registrations that advise the instance, the echoes of writes with their notification types, the
// device side's changes and status records, the wait of Unregister for a running callback, and the generic
// CIP stream access of online instances.
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "devicesim/Network.h"
#include "devicesim/NetworkLoader.h"
#include "kpl/com/stream.h"
#include "server_fixture.h"

namespace drivedb::testing {
namespace {

// What one callback received.
struct Delivery {
  int32_t si = 0;
  int32_t type = 0;
  // This is the integer given to Register, which the tests compare with the address of their
  // Inbox.
  intptr_t context = 0;
  std::thread::id thread;
  std::vector<test::NotificationRecord> records;
};

// The callback's side: every delivery recorded; optionally held inside the callback until released.
struct Inbox {
  // Deliveries arrive on the notifier's thread while the test reads on its own, so the callback
  // and Take both lock this mutex.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Delivery> deliveries;
  // Set it before queueing. The callback reads it on entry and, if true, blocks until `released`
  // is set.
  bool holdInside = false;
  // Tells a waiting test that a callback is now blocked inside, so what the test does next
  // overlaps a running callback.
  bool inside = false;
  bool released = false;
  // False from the entry of a callback until its last step, so a reader holding the mutex can tell
  // a finished callback from a held one.
  bool returned = false;

  // Static, so that it fits a plain function pointer; the Inbox it works on comes in through
  // `context`.
  static void Callback(int32_t, int32_t si, int32_t type, int32_t, intptr_t context, int32_t count,
                       const QXNotifyRecord* records) {
    // The context must be the address of a live Inbox. The tests that register with context 0 all
    // expect a refusal, so no callback runs with it.
    Inbox& inbox = *reinterpret_cast<Inbox*>(context);
    Delivery delivery{si, type, context, std::this_thread::get_id(), {}};
    // With a count of 0 the loop does not touch `records`, so notifications without records end up
    // as an empty list.
    for (int32_t i = 0; i < count; ++i) {
      const QXNotifyRecord& r = records[i];
      // The texts are copied into strings the Inbox owns, so a test can read them after the
      // callback has returned.
      delivery.records.push_back({r.id, r.value, r.linkSource, std::u16string(kpl::com::BstrView(r.text1)),
                                  std::u16string(kpl::com::BstrView(r.text2))});
    }
    std::unique_lock<std::mutex> lock(inbox.mutex);
    inbox.deliveries.push_back(std::move(delivery));
    inbox.returned = false;
    if (inbox.holdInside) {
      inbox.inside = true;
      inbox.changed.notify_all();
      // The wait gives up the mutex while it blocks, which lets the test lock it to see `inside`
      // and to set `released`. The predicate covers spurious wakeups and a release that came
      // before the wait.
      inbox.changed.wait(lock, [&] { return inbox.released; });
    }
    inbox.returned = true;
  }
  std::vector<Delivery> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    // The exchange leaves an empty list behind, so a later Take returns just what arrived since
    // this one.
    return std::exchange(deliveries, {});
  }
};

// The request record of one instance: the bytes the model sends.
CComBSTR Request(LONG si, LONG count = 1, size_t bytes = 52) {
  // Bytes that the two puts below do not reach stay 0. The count and the size are independent
  // arguments, so a test can build records in which they contradict each other.
  std::vector<BYTE> record(bytes, 0);
  auto put = [&](size_t at, LONG value) {
    // Writes the value low byte first: 1001 is 0x3E9 and becomes E9 03 00 00. The bound on the
    // index cuts the value off at the end of a short record; with 6 bytes just the low half of the
    // instance fits.
    for (int i = 0; i < 4 && at + i < record.size(); ++i) record[at + i] = static_cast<BYTE>(value >> (8 * i));
  };
  put(0, count);
  put(4, si);
  CComBSTR text;
  // The length is counted in bytes and embedded zeros are kept, which a constructor from a
  // zero-terminated string would not do. Attach takes over the new BSTR without another copy.
  text.Attach(SysAllocStringByteLen(reinterpret_cast<const char*>(record.data()), static_cast<UINT>(bytes)));
  return text;
}

// A test queues or provokes notifications, has control().Deliver() hand them out, and then
// examines what inbox_ collected. Nothing is registered at the start; a test calls Register itself
// or uses Listen.
class NotifierTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    schema_ = Make<IQXDriveSchemaManager>(CLSID_QXDriveSchemaManager);
    parameters_ = Make<IQXDriveParameter>(CLSID_QXDriveParameter);
    virtualParameters_ = Make<IQXDriveVirtualParameter>(CLSID_QXDriveVirtualParameter);
    statusServer_ = Make<IQXDriveStatusServer>(CLSID_QXDriveStatusServer);
    ASSERT_EQ(notifierObject_.CoCreateInstance(CLSID_QXDriveNotifier), S_OK);
    // The cast takes no reference: notifierObject_ alone keeps the notifier alive, and notifier_
    // is valid only as long as it does. It also relies on the returned IUnknown being the base of
    // the IQXDriveNotifier interface.
    notifier_ = static_cast<IQXDriveNotifier*>(notifierObject_.p);
    // host_ is bound to no device. Later tests depend on that when they expect E_INVALIDARG for
    // status updates and stream access on it.
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host_), S_OK);
  }
  void TearDown() override {
    // The borrowed pointer is cleared before its owner lets go. The interfaces are released here
    // because the members' destructors would run only after ServerTest::TearDown.
    notifier_ = nullptr;
    notifierObject_.Release();
    schema_.Release();
    parameters_.Release();
    virtualParameters_.Release();
    statusServer_.Release();
    ServerTest::TearDown();
  }

  // Registered for `si` and started.
  void Listen(LONG si) {
    // A failed ASSERT in this helper returns from Listen alone; the calling test carries on.
    ASSERT_EQ(notifier_->Register(statusServer_, reinterpret_cast<intptr_t>(&inbox_), &Inbox::Callback, Request(si)),
              S_OK);
    ASSERT_EQ(notifier_->Start(), S_OK);
  }
  devicesim::Network& network() { return control().SimulatedNetwork(); }
  LONG OnlineDrive() {
    const std::optional<std::string> path = network().PathOfName(devicesim::kDefaultDriveName);
    EXPECT_TRUE(path);
    // ASSERT macros need a void function, so a missing path is reported by the EXPECT above and
    // the call continues with an empty string rather than reading an empty optional.
    drivePath_ = path.value_or("");
    CComBSTR source(kpl::Utf16FromUtf8(drivePath_).c_str());
    // Passed by address as an in/out argument, so the string freed after the call is whatever the
    // call left in it.
    BSTR aux = SysAllocString(u"");
    LONG si = 0, existed = 0;
    EXPECT_EQ(schema_->CreateSchemaInstance(3, source, &aux, 1, &si, &existed, 0), S_OK);
    SysFreeString(aux);
    return si;
  }

  CComPtr<IQXDriveSchemaManager> schema_;
  CComPtr<IQXDriveParameter> parameters_;
  CComPtr<IQXDriveVirtualParameter> virtualParameters_;
  CComPtr<IQXDriveStatusServer> statusServer_;
  CComPtr<IUnknown> notifierObject_;
  IQXDriveNotifier* notifier_ = nullptr;
  LONG host_ = 0;
  std::string drivePath_;
  // Being the last member it is destroyed first, so the notifier that holds its address has to be
  // released in TearDown.
  Inbox inbox_;
};

TEST_F(NotifierTest, DeliversOnItsOwnThreadOnlyWhatAStartedRegistrationAdvises) {
  ASSERT_EQ(notifier_->Register(statusServer_, reinterpret_cast<intptr_t>(&inbox_), &Inbox::Callback,
                                Request(host_)),
            S_OK);
  // A notifier takes one registration at a time; the second attempt fails although its request is
  // valid.
  EXPECT_EQ(notifier_->Register(statusServer_, 0, &Inbox::Callback, Request(host_)), E_UNEXPECTED);
  EXPECT_EQ(control().AdvisedInstances(), std::vector<LONG>{host_});

  // Not started yet: nothing goes out, and nothing is kept for later.
  control().QueueNotification(host_, 1, {{7, 8, 0, u"", u""}});
  EXPECT_EQ(control().PendingCount(), 1);
  EXPECT_EQ(control().Deliver(), 0);
  EXPECT_EQ(control().PendingCount(), 0);

  ASSERT_EQ(notifier_->Start(), S_OK);
  control().QueueNotification(host_, 1, {{-1, 5, 0, u"FDBK", u"12.3"}, {3, 4, 0, u"", u""}});
  control().QueueNotification(host_ + 1, 1, {{7, 8, 0, u"", u""}});  // not advised
  control().QueueNotification(host_, 5, {});
  // Three notifications were queued, but the one for host_ + 1 is dropped, so the count of
  // callbacks made is 2.
  EXPECT_EQ(control().Deliver(), 2);
  const std::vector<Delivery> got = inbox_.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].si, host_);
  EXPECT_EQ(got[0].type, 1);
  EXPECT_EQ(got[0].context, reinterpret_cast<intptr_t>(&inbox_));
  EXPECT_NE(got[0].thread, std::this_thread::get_id());
  ASSERT_EQ(got[0].records.size(), 2u);
  EXPECT_EQ(got[0].records[0].id, -1);
  EXPECT_EQ(got[0].records[0].value, 5);
  EXPECT_EQ(got[0].records[0].text1, u"FDBK");
  EXPECT_EQ(got[0].records[0].text2, u"12.3");
  EXPECT_EQ(got[0].records[1].id, 3);
  EXPECT_EQ(got[1].type, 5);
  EXPECT_TRUE(got[1].records.empty());

  ASSERT_EQ(notifier_->Stop(), S_OK);
  control().QueueNotification(host_, 1, {{7, 8, 0, u"", u""}});
  EXPECT_EQ(control().Deliver(), 0);
  // Stop ends delivery but keeps the registration, which is why this first Unregister still
  // succeeds and the second does not.
  ASSERT_EQ(notifier_->Unregister(), S_OK);
  EXPECT_EQ(notifier_->Unregister(), E_UNEXPECTED);
  EXPECT_TRUE(control().AdvisedInstances().empty());
}

TEST_F(NotifierTest, RequestsAreTheFiftyTwoByteRecordsAndMalformedOnesAreRefused) {
  const CComBSTR first = Request(1001);
  // 52 bytes are 26 UTF-16 units; the call log shows this length as "26".
  ASSERT_EQ(SysStringLen(first), 26u);
  const auto* bytes = reinterpret_cast<const BYTE*>(first.m_str);
  const std::array<BYTE, 8> head = {0x01, 0, 0, 0, 0xE9, 0x03, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, head.data(), head.size()), 0);

  // The rows vary the count, the size and the instance. The 6-byte record, for example, ends in
  // the middle of the instance number, which occupies bytes 4 to 7.
  const struct {
    const char* what;
    CComBSTR request;
  } refused[] = {
      {"too short", Request(host_, 1, 6)},        {"no entry", Request(host_, 0)},
      {"three entries", Request(host_, 3, 100)},  {"instance 0", Request(0)},
      {"count beyond the bytes", Request(host_, 2, 40)},
  };
  for (const auto& r : refused) {
    // E_INVALIDARG in every row also shows that no earlier row left a registration behind, since
    // Register would then answer E_UNEXPECTED.
    EXPECT_EQ(notifier_->Register(statusServer_, 0, &Inbox::Callback, r.request), E_INVALIDARG) << r.what;
  }
  EXPECT_EQ(notifier_->Register(statusServer_, 0, &Inbox::Callback, nullptr), E_INVALIDARG);
  EXPECT_EQ(notifier_->Register(nullptr, 0, &Inbox::Callback, Request(host_)), E_POINTER);
  // The request is well formed, so the error comes from the missing registration. This failed call
  // is logged too, which makes the request for 2002 entry 1 of the log read at the end.
  EXPECT_EQ(notifier_->AddAdviseReq(Request(host_)), E_UNEXPECTED);  // not registered

  Listen(host_);
  EXPECT_EQ(notifier_->AddAdviseReq(Request(2002)), S_OK);
  EXPECT_EQ(notifier_->AddAdviseReq(Request(host_, 0)), E_INVALIDARG);
  EXPECT_EQ(control().AdvisedInstances(), (std::vector<LONG>{host_, 2002}));
  EXPECT_EQ(notifier_->RemoveAdviseReq(Request(2002)), S_OK);
  EXPECT_EQ(notifier_->RemoveAdviseReq(Request(2002)), E_INVALIDARG);  // no longer advised
  EXPECT_EQ(control().AdvisedInstances(), std::vector<LONG>{host_});
  // The call log shows the instance each request named.
  EXPECT_EQ(control().Calls("AddAdviseReq").at(1).inputs, (std::vector<std::string>{"26", "2002"}));
}

// Nothing is delivered until all the writes are done, so the echoes wait in the queue and come out
// in the order of the writes. That lets the loop below match them by index.
TEST_F(NotifierTest, WritesComeBackAsTheirEchoWithTheParametersNotificationType) {
  LONG adapter225 = 0, adapter128 = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 160, 225, 0, 1, 1, host_, &adapter225), S_OK);
  // The two adapters differ in one identity number, and the type of an echo depends on it:
  // parameter 4 gives 21 on adapter225 but 1 on adapter128, and parameter 36 the reverse.
  ASSERT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 160, 128, 0, 1, 1, host_, &adapter128), S_OK);
  Listen(host_);
  // The registration for host_ does not cover the adapters attached to it; each needs an advise
  // request of its own.
  ASSERT_EQ(notifier_->AddAdviseReq(Request(adapter225)), S_OK);
  ASSERT_EQ(notifier_->AddAdviseReq(Request(adapter128)), S_OK);

  const struct {
    LONG si;
    bool virtualTable;
    LONG parameter;
    LONG type;
  } writes[] = {
      {host_, false, 1, 1},     {adapter225, false, 4, 21}, {adapter225, false, 5, 21}, {adapter225, false, 18, 21},
      {adapter225, false, 36, 1}, {adapter225, false, 2, 1},  {adapter128, false, 36, 21},
      {adapter128, false, 4, 1},  {adapter128, false, 37, 1}, {adapter225, true, 3, 21},
  };
  for (const auto& w : writes) {
    const HRESULT hr = w.virtualTable ? virtualParameters_->SetParameterValue(w.si, w.parameter, 1)
                                      : parameters_->SetParameterValue(w.si, w.parameter, 1);
    ASSERT_EQ(hr, S_OK) << w.parameter;
  }
  ASSERT_EQ(parameters_->SetLinkSource(host_, 140, 12), S_OK);
  ASSERT_EQ(schema_->SetDeviceTextAttribute(host_, 14, CComBSTR(u"Pump 4")), S_OK);
  ASSERT_EQ(schema_->SetProcessDisplayInstanceData(host_, 3, 1, 2, CComBSTR(u"x")), S_OK);
  // Ten table rows plus the link source, the device text and the process display make 13.
  EXPECT_EQ(control().Deliver(), static_cast<int>(std::size(writes)) + 3);
  const std::vector<Delivery> got = inbox_.Take();
  // An ASSERT, because the code below indexes up to size + 2.
  ASSERT_EQ(got.size(), std::size(writes) + 3);
  for (size_t i = 0; i < std::size(writes); ++i) {
    EXPECT_EQ(got[i].si, writes[i].si) << i;
    EXPECT_EQ(got[i].type, writes[i].type) << "parameter " << writes[i].parameter;
    ASSERT_EQ(got[i].records.size(), 1u);
    EXPECT_EQ(got[i].records[0].id, writes[i].parameter);
    EXPECT_EQ(got[i].records[0].value, 1);
  }
  const Delivery& link = got[std::size(writes)];
  EXPECT_EQ(link.type, 2);
  EXPECT_EQ(link.records.at(0).id, 140);
  EXPECT_EQ(link.records.at(0).linkSource, 12);
  EXPECT_EQ(got[std::size(writes) + 1].type, 9);
  EXPECT_EQ(got[std::size(writes) + 1].records.at(0).text1, u"Pump 4");
  EXPECT_EQ(got[std::size(writes) + 2].type, 19);
  EXPECT_EQ(got[std::size(writes) + 2].records.at(0).id, 3);

  // Echo off: the write stays silent; a failed write is never echoed.
  control().SetEcho(false);
  ASSERT_EQ(parameters_->SetParameterValue(host_, 1, 2), S_OK);
  control().SetEcho(true);
  EXPECT_NE(parameters_->SetParameterValue(host_, 1, 99999), S_OK);
  // The echo is on again when the out-of-range write fails, so an empty queue covers both cases:
  // the silenced write and the refused one.
  EXPECT_EQ(control().PendingCount(), 0);
}

TEST_F(NotifierTest, DeviceSideChangesAndStatusRecordsOfABoundDrive) {
  const LONG online = OnlineDrive();
  ASSERT_GT(online, 0);
  Listen(online);
  // This text is not lost: the first record after the start of the status updates carries "50.0".
  ASSERT_EQ(network().ScriptFeedbackText(drivePath_, u"50.0"), devicesim::Status::Ok);  // no status updates yet
  EXPECT_EQ(control().PendingCount(), 0);
  ASSERT_EQ(notifier_->StartDeviceStatusUpdate(online), S_OK);  // begins with the state as it is
  EXPECT_EQ(notifier_->StartDeviceStatusUpdate(host_), E_INVALIDARG);  // offline: no status to report

  ASSERT_EQ(network().ScriptParameter(drivePath_, 1, 7), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptVirtualParameter(drivePath_, 2, 3), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptLinkSource(drivePath_, 140, 12), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptText(drivePath_, 14, u"Fan"), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptText(drivePath_, 16, u"Running"), devicesim::Status::Ok);  // not reported
  ASSERT_EQ(network().ScriptProcessDisplay(drivePath_, 4, {1, 2, u"rpm"}), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptStatusWord(drivePath_, 5), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptFeedbackText(drivePath_, u"12.3"), devicesim::Status::Ok);
  // Changes the device's value without a notification, so it adds nothing to the nine expected
  // below.
  ASSERT_EQ(network().ScriptParameter(drivePath_, 1, 8, devicesim::Notify::No), devicesim::Status::Ok);
  devicesim::Identity replaced;
  // ScriptIdentity takes a whole identity, so the present one is copied out first and just its
  // minor revision is changed.
  network().Inspect(drivePath_, [&](const devicesim::Device& d) { replaced = d.identity; });
  replaced.minorRevision = 2;
  ASSERT_EQ(network().ScriptIdentity(drivePath_, replaced), devicesim::Status::Ok);

  // One record for the start of the updates and one for each of the ten scripted changes, less
  // text 16 and the Notify::No parameter: 1 + 10 - 2 = 9.
  EXPECT_EQ(control().Deliver(), 9);
  const std::vector<Delivery> got = inbox_.Take();
  ASSERT_EQ(got.size(), 9u);
  // A status record holds the whole current state, not just what changed: the new word 5 arrives
  // with the old text "50.0", then the new text "12.3" arrives with the word still 5.
  const struct {
    int32_t type;
    LONG id;
    LONG value;
    LONG linkSource;
    std::u16string text1, text2;
  } expected[] = {
      {1, -1, 0, 0, u"FDBK", u"50.0"}, {1, 1, 7, 0, u"", u""},   {21, 2, 3, 0, u"", u""},
      {2, 140, 0, 12, u"", u""},      {9, 0, 0, 0, u"Fan", u""}, {19, 4, 0, 0, u"", u""},
      {1, -1, 5, 0, u"FDBK", u"50.0"}, {1, -1, 5, 0, u"FDBK", u"12.3"}, {8, 0, 0, 0, u"", u""},
  };
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].si, online) << i;
    EXPECT_EQ(got[i].type, expected[i].type) << i;
    // The identity change comes without records, so records[0] must not be read for it.
    if (expected[i].type == 8) {
      EXPECT_TRUE(got[i].records.empty());
      continue;
    }
    ASSERT_EQ(got[i].records.size(), 1u) << i;
    EXPECT_EQ(got[i].records[0].id, expected[i].id) << i;
    EXPECT_EQ(got[i].records[0].value, expected[i].value) << i;
    EXPECT_EQ(got[i].records[0].linkSource, expected[i].linkSource) << i;
    EXPECT_EQ(got[i].records[0].text1, expected[i].text1) << i;
    EXPECT_EQ(got[i].records[0].text2, expected[i].text2) << i;
  }

  // The online instance answers the device's process display entry.
  LONG a = 0, b = 0;
  BSTR text = nullptr;
  ASSERT_EQ(schema_->GetProcessDisplayInstanceData(online, 4, &a, &b, &text), S_OK);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(Text(text), "rpm");

  ASSERT_EQ(notifier_->StopDeviceStatusUpdate(online), S_OK);
  EXPECT_EQ(notifier_->StopDeviceStatusUpdate(online), E_INVALIDARG);
  // After the stop, a changed status word is not even queued.
  ASSERT_EQ(network().ScriptStatusWord(drivePath_, 6), devicesim::Status::Ok);
  EXPECT_EQ(control().PendingCount(), 0);
}

// Three threads take part: one blocks in Deliver while the callback is held, one calls Unregister,
// and this one releases the callback. Unregister cannot be called from here, because it would wait
// for a release that this thread has yet to give.
TEST_F(NotifierTest, UnregisterWaitsForTheRunningCallbackAndNothingFollows) {
  Listen(host_);
  inbox_.holdInside = true;
  control().QueueNotification(host_, 1, {{1, 2, 0, u"", u""}});
  std::thread deliverer([&] { control().Deliver(); });
  {
    std::unique_lock<std::mutex> lock(inbox_.mutex);
    // Waiting for `inside` makes sure the callback is running before Unregister is called.
    inbox_.changed.wait(lock, [&] { return inbox_.inside; });
  }
  bool returnedWhenUnregistered = false;
  std::thread unregisterer([&] {
    EXPECT_EQ(notifier_->Unregister(), S_OK);
    std::lock_guard<std::mutex> lock(inbox_.mutex);
    // Sampled as soon as Unregister has returned, under the mutex with which the callback writes
    // it. Had Unregister not waited, this could still be false.
    returnedWhenUnregistered = inbox_.returned;
  });
  {
    std::lock_guard<std::mutex> lock(inbox_.mutex);
    // Set under the mutex, so the change cannot fall between the callback's check of the predicate
    // and its going to sleep.
    inbox_.released = true;
  }
  inbox_.changed.notify_all();
  unregisterer.join();
  deliverer.join();
  EXPECT_TRUE(returnedWhenUnregistered);

  control().QueueNotification(host_, 1, {{1, 2, 0, u"", u""}});
  EXPECT_EQ(control().Deliver(), 0);
  // Just the held delivery is there; the notification queued after Unregister did not reach the
  // inbox.
  EXPECT_EQ(inbox_.Take().size(), 1u);
}

TEST_F(NotifierTest, AReleasedNotifierStopsDeliveringAndAutomaticDeliveryNeedsNoDeliver) {
  Listen(host_);
  control().SetAutoDeliver(true);
  control().QueueNotification(host_, 13, {});
  // Deliver now only waits for what the notifier thread takes by itself.
  control().Deliver();
  EXPECT_EQ(inbox_.Take().size(), 1u);
  notifier_ = nullptr;
  // Drops the fixture's only reference without Stop or Unregister, so the release itself has to
  // end the registration. The Release in TearDown then finds an empty pointer and does nothing.
  notifierObject_.Release();  // still registered and started
  control().QueueNotification(host_, 13, {});
  EXPECT_EQ(control().Deliver(), 0);
  EXPECT_TRUE(control().AdvisedInstances().empty());
}

// Adds a stream reader to the notifier fixture, whose OnlineDrive and host_ supply the bound and
// the unbound instance.
class GenericStreamTest : public NotifierTest {
 protected:
  static std::vector<BYTE> ReadAll(IStream* stream) {
    std::vector<BYTE> bytes(200);
    ULONG read = 0;
    LARGE_INTEGER start{};
    // Rewinds first, so the result does not depend on where the call that filled the stream left
    // its position.
    EXPECT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    // A stream shorter than the buffer is normal; the count that Read reports gives the real
    // length. A reply of more than 200 bytes would be cut off.
    bytes.resize(read);
    return bytes;
  }
};

TEST_F(GenericStreamTest, GetsAndSetsReachTheBoundDevicesChannels) {
  const LONG online = OnlineDrive();
  CComPtr<IQXDriveControlWithGenericStreamAccess> generic =
      Make<IQXDriveControlWithGenericStreamAccess>(CLSID_QXDriveControlWithGenericStreamAccess);
  CComPtr<IStream> reply;
  // The Identity object's vendor (class 1, instance 1, attribute 1) of Drive1.
  ASSERT_EQ(generic->GetAttribute(online, 1, 1, 1, &reply), S_OK);
  // The vendor is a 16-bit value sent low byte first, so 1 reads as {1, 0}.
  EXPECT_EQ(ReadAll(reply), (std::vector<BYTE>{1, 0}));
  // The pointer must be empty before its address is passed again, or the reference it holds would
  // be overwritten without being released.
  reply.Release();

  // The attribute exists on the second channel alone, which tells the two call families apart:
  // GetAttribute asks the first channel, VirtualGetAttribute the second.
  ASSERT_EQ(network().ScriptCipAttribute(drivePath_, devicesim::CipChannel::Second, {0x93, 1, 9}, {4, 5}),
            devicesim::Status::Ok);
  EXPECT_EQ(generic->GetAttribute(online, 0x93, 1, 9, &reply), DDB_E_CIP);  // only on the second channel
  // The failed call left no stream, so the next one can use `reply` without a Release.
  EXPECT_EQ(reply.p, nullptr);
  ASSERT_EQ(generic->VirtualGetAttribute(online, 0x93, 1, 9, &reply), S_OK);
  EXPECT_EQ(ReadAll(reply), (std::vector<BYTE>{4, 5}));
  reply.Release();

  const BYTE set[] = {9, 8, 7};
  ASSERT_EQ(generic->VirtualSetAttribute(online, 0x93, 1, 9, 3, set), S_OK);
  const BYTE request[] = {1};
  // Reads back through the second channel what VirtualSetAttribute wrote, replacing the scripted
  // {4, 5}.
  ASSERT_EQ(generic->VirtualGetAttributeWithData(online, 0x93, 1, 9, 1, request, &reply), S_OK);
  EXPECT_EQ(ReadAll(reply), (std::vector<BYTE>{9, 8, 7}));
  reply.Release();
  ASSERT_EQ(network().ScriptCipReply(drivePath_, devicesim::CipChannel::First, {1, 1, 7}, {1}, {0, {42}}),
            devicesim::Status::Ok);
  // The reply {42} was scripted on the first channel for request data {1}, so getting it shows
  // that both the channel and the data were passed on.
  ASSERT_EQ(generic->GetAttributeWithData(online, 1, 1, 7, 1, request, &reply), S_OK);
  EXPECT_EQ(ReadAll(reply), std::vector<BYTE>{42});
  reply.Release();

  const std::vector<BYTE> tooMany(129, 1);
  // The data pointer is valid here, so the length of 129 is what gets refused; the next line has
  // an acceptable length and a null pointer instead.
  EXPECT_EQ(generic->SetAttribute(online, 1, 1, 7, 129, tooMany.data()), E_INVALIDARG);
  EXPECT_EQ(generic->SetAttribute(online, 1, 1, 7, 2, nullptr), E_POINTER);
  EXPECT_EQ(generic->GetAttribute(host_, 1, 1, 1, &reply), E_INVALIDARG);  // offline: no device to ask
  EXPECT_EQ(generic->GetAttribute(online, 1, 1, 1, nullptr), E_POINTER);
  // The log holds numbers in decimal, so 0x93 appears as 147, and the data bytes are joined with
  // commas after their count.
  EXPECT_EQ(control().Calls("VirtualSetAttribute").at(0).inputs,
            (std::vector<std::string>{std::to_string(online), "147", "1", "9", "3", "9,8,7"}));
}

}  // namespace
}  // namespace drivedb::testing
