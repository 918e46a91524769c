// Arbitrary settings texts as the auditor could hand them back: reading must never crash or read out of bounds;
// a refused text yields no setting, and an accepted one only settings that can be formatted back to the text.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AdcSettingsText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CString text;
  for (size_t i = 0; i + 1 < size; i += 2) text.AppendChar(static_cast<WCHAR>(data[i] | (data[i + 1] << 8)));
  const std::vector<int> sent = {0, 1, 3, 5, 14};
  std::vector<drivepage::AdcPortSetting> settings;
  const drivepage::AdcSettingsFault fault = drivepage::ParseAdcSettings(text, sent, settings);
  if (fault != drivepage::AdcSettingsFault::None) {
    if (!settings.empty()) std::abort();
    return 0;
  }
  // What was read formats back to a text that reads the same.
  std::vector<drivepage::AdcPortSetting> again;
  if (drivepage::ParseAdcSettings(drivepage::FormatAdcSettings(settings), sent, again) != drivepage::AdcSettingsFault::None ||
      again.size() != settings.size())
    std::abort();
  return 0;
}
