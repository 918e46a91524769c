// What the notifier hands the callback comes from another component on another thread: the callback's intake
// must survive any type, count and records, take nothing from a malformed call, and copy a well-formed one
// whole into the live model's inbox.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "model/DriveInterface.h"
#include "model/NotificationRouting.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  int32_t Long() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at < size ? data[at++] : 0) << (8 * i);
    return static_cast<int32_t>(value);
  }
  BSTR Text() {
    const size_t units = at < size ? data[at++] % 16 : 0;
    if (units == 15) return nullptr;  // a missing text
    std::u16string text;
    for (size_t i = 0; i < units && at + 1 < size; ++i, at += 2)
      text += static_cast<char16_t>(data[at] | (data[at + 1] << 8));
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto inbox = std::make_shared<drive_model::NotificationInbox>();
  static const HWND window = drive_model::CreateNotificationWindow(nullptr);
  static const intptr_t key = drive_model::RegisterLiveModel(inbox, window);

  Reader in{data, size};
  const int32_t type = in.Long();
  const int32_t claimed = in.Long();
  const bool nullRecords = (in.Long() & 1) != 0;
  std::vector<QXNotifyRecord> records;
  while (in.at < size && records.size() < 64) {
    QXNotifyRecord record{in.Long(), in.Long(), in.Long(), nullptr, nullptr};
    record.text1 = in.Text();
    record.text2 = in.Text();
    records.push_back(record);
  }
  // The count may say anything below the records there are, negative included; never more.
  const int32_t count = claimed < 0 ? claimed : static_cast<int32_t>(static_cast<uint32_t>(claimed) % (records.size() + 1));
  CDriveInterface::NotificationCallback(0, in.Long(), type, 0, key, count, nullRecords ? nullptr : records.data());

  const bool wellFormed = count >= 0 && (count == 0 || !nullRecords);
  const auto copies = inbox->TakeAll();
  if (copies.size() != (wellFormed ? 1u : 0u)) __builtin_trap();
  for (const drive_model::NotificationCopy& copy : copies) {
    if (copy.nType != type || copy.records.size() != static_cast<size_t>(count)) __builtin_trap();
    for (int32_t i = 0; i < count; ++i) {
      const UINT length = SysStringLen(records[i].text1);
      if (copy.records[i].nId != records[i].id || copy.records[i].csText1.GetLength() != static_cast<int>(length))
        __builtin_trap();
    }
    drive_model::ActionOf(copy);
  }
  for (QXNotifyRecord& record : records) {
    SysFreeString(record.text1);
    SysFreeString(record.text2);
  }
  MSG msg;
  while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  return 0;
}
