/*
 * Writes per-port settings as one text and reads such a text back under strict checks. Reading
 * cuts the text at each ";", splits the entry at ",", checks the four numbers, and then compares
 * the port with those sent and those already read. Accepted entries gather in a local list that
 * reaches the caller only after the last one has passed, so a fault in the third entry also
 * discards the first two.
 */
#include "AdcSettingsText.h"

#include <algorithm>
#include <climits>

#include "PVComponents/TextUtilities.h"

namespace drivepage {

namespace {

// The password travels as a 32-bit long.
constexpr unsigned kMaxPassword = 0x7FFFFFFFu;

// An empty field is refused here, so "1,,0,5" fails as not a number although it has four fields.
bool IsPlainDecimal(const CString& field) {
  if (field.IsEmpty()) return false;
  for (int i = 0; i < field.GetLength(); ++i)
    if (field[i] < u'0' || field[i] > u'9') return false;
  return true;
}

// The fields of one entry split at ",".
std::vector<CString> SplitFields(const CString& entry) {
  std::vector<CString> fields;
  int start = 0;
  // The loop goes one step past the last character so that the final field, which no comma
  // follows, is stored too. An empty entry therefore gives one empty field, not none.
  for (int i = 0; i <= entry.GetLength(); ++i) {
    if (i == entry.GetLength() || entry[i] == u',') {
      fields.push_back(entry.Mid(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

AdcSettingsFault ParseEntry(const CString& entry, AdcPortSetting& setting) {
  std::vector<CString> fields = SplitFields(entry);
  if (fields.size() != 4) return AdcSettingsFault::NotFourFields;
  unsigned values[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    // StringToUInt trims blanks and accepts a sign; the auditor's text has neither.
    if (!IsPlainDecimal(fields[i]) || !StringToUInt(fields[i], values[i])) return AdcSettingsFault::NotANumber;
  }
  // The port becomes an int below; 3000000000 would not fit, and no int in the sent list could
  // equal it.
  if (values[0] > static_cast<unsigned>(INT_MAX)) return AdcSettingsFault::PortNotSent;
  if (values[1] > 1 || values[2] > 1) return AdcSettingsFault::FlagNotBoolean;
  if (values[3] > kMaxPassword) return AdcSettingsFault::PasswordOutOfRange;
  // `setting` is written only after the last check, so a refused entry leaves it as it was.
  setting.port = static_cast<int>(values[0]);
  setting.enabled = static_cast<LONG>(values[1]);
  setting.shutDownParentOnFault = static_cast<LONG>(values[2]);
  setting.safetyPassword = static_cast<ULONG>(values[3]);
  return AdcSettingsFault::None;
}

}  // namespace

CString FormatAdcSettings(const std::vector<AdcPortSetting>& settings) {
  CString text;
  for (const AdcPortSetting& setting : settings)
    text.AppendFormat(u"%d,%d,%d,%u;", setting.port, static_cast<int>(setting.enabled),
                      static_cast<int>(setting.shutDownParentOnFault), static_cast<unsigned>(setting.safetyPassword));
  return text;
}

AdcSettingsFault ParseAdcSettings(const CString& text, const std::vector<int>& sentPorts,
                                  std::vector<AdcPortSetting>& settings) {
  settings.clear();
  std::vector<AdcPortSetting> read;
  int start = 0;
  // For "2,1,0,77;" the separator is at 8, the next start is 9, the text's length, and the loop
  // ends. Without the ";" Find gives -1 and the text is refused.
  while (start < text.GetLength()) {
    const int end = text.Find(u';', start);
    if (end < 0) return AdcSettingsFault::NotFourFields;
    AdcPortSetting setting;
    if (AdcSettingsFault fault = ParseEntry(text.Mid(start, end - start), setting); fault != AdcSettingsFault::None)
      return fault;
    const bool sent = std::find(sentPorts.begin(), sentPorts.end(), setting.port) != sentPorts.end();
    const bool repeated = std::any_of(read.begin(), read.end(), [&](const AdcPortSetting& s) { return s.port == setting.port; });
    if (!sent || repeated) return AdcSettingsFault::PortNotSent;
    read.push_back(setting);
    start = end + 1;
  }
  settings = std::move(read);
  return AdcSettingsFault::None;
}

}  // namespace drivepage
