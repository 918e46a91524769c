/*
 * Holds the fields of a dotted address, each of which may be blank, and lets the user edit one at
 * a time. Begin opens a field and notes its value in entered_, TypeChar changes it through the
 * digits in typed_, and Leave clamps it to the field's range and reports a change if it differs
 * from entered_. A field must be left before the next one begins, because Begin overwrites the
 * state Leave compares against.
 */
#include "controls/ipaddr_model.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace kpl::ui::controls {
namespace {

// Relies on the caller to pass digits only; "192" runs through 1, 19 and 192, and an empty view
// gives 0.
int ValueOf(std::u16string_view digits) {
  int value = 0;
  for (char16_t c : digits) value = value * 10 + (c - u'0');
  return value;
}

std::u16string ToText(int value) {
  std::string narrow = std::to_string(value);
  return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace

void IpAddressModel::SetAddress(uint32_t address) {
  // The first field is the highest byte: 0xC0A80001 becomes 192, 168, 0, 1. The values are stored
  // without applying the ranges, and an edit in progress is dropped unreported.
  for (int i = 0; i < kFields; ++i) fields_[i] = static_cast<int>((address >> (8 * (kFields - 1 - i))) & 0xFF);
  active_ = false;
}

uint32_t IpAddressModel::Address() const {
  uint32_t address = 0;
  for (int i = 0; i < kFields; ++i) address = (address << 8) | static_cast<uint32_t>(fields_[i].value_or(0));
  return address;
}

int IpAddressModel::FilledFields() const {
  return static_cast<int>(std::count_if(fields_.begin(), fields_.end(), [](const auto& f) { return f.has_value(); }));
}

void IpAddressModel::Clear() {
  fields_.fill(std::nullopt);
  active_ = false;
}

bool IpAddressModel::IsBlank() const { return FilledFields() == 0; }

bool IpAddressModel::SetRange(int field, int low, int high) {
  if (field < 0 || field >= kFields || low < 0 || high > 255 || low > high) return false;
  // A value already in the field is not touched; the new range takes effect at the next SetField
  // or Leave.
  ranges_[field] = {low, high};
  return true;
}

std::optional<int> IpAddressModel::Field(int field) const {
  if (field < 0 || field >= kFields) return std::nullopt;
  return fields_[field];
}

bool IpAddressModel::SetField(int field, int value) {
  if (field < 0 || field >= kFields) return false;
  fields_[field] = std::clamp(value, ranges_[field].first, ranges_[field].second);
  // When the field is being edited, entered_ follows the new value so that Leave does not report
  // it as the user's change, and typed_ follows so that backspace works on the digits now shown.
  if (active_ && field == current_) {
    entered_ = fields_[field];
    typed_ = ToText(*fields_[field]);
  }
  return true;
}

void IpAddressModel::SetText(std::u16string_view text) {
  Clear();
  for (int i = 0; i < kFields; ++i) {
    size_t dot = text.find(u'.');
    std::u16string_view part = text.substr(0, dot);
    // A part that is empty, too long, not numeric or above 255 leaves its field blank: "10.300..7"
    // gives 10, blank, blank, 7. Fields after the last part stay blank as well.
    bool number = !part.empty() && part.size() <= 3 &&
                  std::all_of(part.begin(), part.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    if (number && ValueOf(part) <= 255) fields_[i] = ValueOf(part);
    if (dot == std::u16string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
}

std::u16string IpAddressModel::Text() const {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", fields_[0].value_or(0), fields_[1].value_or(0),
           fields_[2].value_or(0), fields_[3].value_or(0));
  return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

void IpAddressModel::Begin(int field) {
  current_ = field;
  entered_ = fields_[field];
  typed_ = entered_ ? ToText(*entered_) : std::u16string();
  // The first digit typed replaces the old value instead of extending it.
  replaceOnType_ = true;
  movedByDigits_ = false;
  active_ = true;
}

std::vector<IpAddressModel::FieldChange> IpAddressModel::Leave() {
  std::vector<FieldChange> changes;
  if (!active_) return changes;
  active_ = false;
  std::optional<int>& value = fields_[current_];
  // The clamp comes before the comparison: with a range of 10 to 200, a field entered as 10 and
  // typed as 5 returns to 10 and reports nothing. A field that was emptied stays blank and is
  // reported as 0.
  if (value) value = std::clamp(*value, ranges_[current_].first, ranges_[current_].second);
  if (value != entered_) changes.push_back(FieldChange{current_, value.value_or(0)});
  return changes;
}

std::vector<IpAddressModel::FieldChange> IpAddressModel::EnterField(int field) {
  if (field < 0 || field >= kFields) return {};
  std::vector<FieldChange> changes = Leave();
  Begin(field);
  return changes;
}

std::vector<IpAddressModel::FieldChange> IpAddressModel::LoseFocus() { return Leave(); }

std::vector<IpAddressModel::FieldChange> IpAddressModel::TypeChar(char16_t c) {
  if (!active_) Begin(current_);
  // The flag lasts for one character only. In "192.168" the third digit already moves on, and the
  // dot after it is swallowed; otherwise it would skip the next field when that one holds a value.
  const bool movedByDigits = movedByDigits_;
  movedByDigits_ = false;
  // The separator a user types after three digits belongs to the move they already made.
  if ((c == u'.' || c == u' ') && movedByDigits) return {};
  std::optional<int>& value = fields_[current_];
  if (c >= u'0' && c <= u'9') {
    if (replaceOnType_) typed_.clear();
    replaceOnType_ = false;
    typed_.push_back(c);
    value = ValueOf(typed_);
    if (typed_.size() < 3) return {};
    // Three digits complete the field: the next one is entered (the last field is entered afresh).
    std::vector<FieldChange> changes = Leave();
    Begin(std::min(current_ + 1, kFields - 1));
    movedByDigits_ = true;
    return changes;
  }
  // A separator moves on only from a filled field that is not the last; elsewhere it does nothing.
  if ((c == u'.' || c == u' ') && value && current_ < kFields - 1) {
    std::vector<FieldChange> changes = Leave();
    Begin(current_ + 1);
    return changes;
  }
  if (c == 8) {
    // Just after entry, backspace empties the whole field; later it removes one digit at a time,
    // so 12 becomes 1 and then blank.
    if (replaceOnType_ || typed_.empty())
      typed_.clear();
    else
      typed_.pop_back();
    replaceOnType_ = false;
    value = typed_.empty() ? std::nullopt : std::optional<int>(ValueOf(typed_));
  }
  return {};
}

}  // namespace kpl::ui::controls
