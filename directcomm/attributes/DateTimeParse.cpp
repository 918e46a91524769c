// "DT#" date-time texts. They are read in UTC, as the date-time formatter writes them, so that every text the
// formatter writes reads back to the same number of seconds whatever the time zone.
#include <cstring>

#include "attributes/ValueParse.h"
#include "cip/HexDigits.h"
#include "kpl/sys/datetime.h"

namespace {

struct UtcFields {
  int year, month, day, hour, minute, second;
};

// Days from 1 January 1970 to the given date of the proleptic Gregorian calendar.
LONGLONG DaysFromCivil(LONGLONG year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const LONGLONG era = (year >= 0 ? year : year - 399) / 400;
  const LONGLONG yearOfEra = year - era * 400;
  const LONGLONG dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const LONGLONG dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The current date and time in UTC, from the platform clock.
UtcFields CurrentUtcFields() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// A run of decimal digits; false when there is none. Long runs saturate (the fields are clamped anyway).
bool ReadNumber(const char*& p, int& value) {
  const char* start = p;
  long long number = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (number < 100000000) number = number * 10 + (*p - '0');
  if (p == start) return false;
  value = static_cast<int>(number);
  return true;
}

int ClampField(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// year-month-day, each followed by '-' or the end. False (nothing kept) when a separator does not match.
bool ReadDate(const char*& p, UtcFields& fields) {
  const char* q = p;
  UtcFields read = fields;
  int* parts[] = {&read.year, &read.month, &read.day};
  for (int* part : parts) {
    if (!ReadNumber(q, *part)) return false;
    if (*q == '\0') break;
    if (*q != '-') return false;
    ++q;
  }
  fields = read;
  p = q;
  return true;
}

// hour:minute:second.fraction, each part optional from the end; stops at the first unexpected character.
void ReadTime(const char*& p, UtcFields& fields) {
  int* parts[] = {&fields.hour, &fields.minute, &fields.second};
  const char separators[] = {':', ':', '.'};
  for (int i = 0; i < 3; ++i) {
    if (!ReadNumber(p, *parts[i])) return;
    if (*p != separators[i]) return;
    ++p;
  }
  int fraction;
  ReadNumber(p, fraction);  // read and ignored
}

}  // namespace

bool SecondsFromUtcFields(int year, int month, int day, int hour, int minute, int second, LONGLONG& seconds) {
  if (year < 1 || year > 9999) return false;
  seconds = (DaysFromCivil(year, month, 1) + day - 1) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

const char* as_ParseDateTime(ULONGLONG* value, AsConversionStatus* status, const char* text) {
  AsConversionStatus ignored;
  if (status == nullptr) status = &ignored;
  if (value == nullptr || text == nullptr) {
    *status = kConvExpecting;
    return text;
  }
  if (*text == '\0') {
    *value = 0;
    *status = kConvOk;
    return text;
  }
  if (std::strncmp(text, "DT#", 3) != 0) {
    // A plain number of seconds in hexadecimal.
    if (HexDigitValue(*text) >= 0) {
      ULONGLONG seconds = 0;
      AsConversionStatus hexStatus = kConvOk;
      const char* end = as_ParseValue64Radix(&seconds, &hexStatus, text, 0x40);
      if (IsConversionStored(hexStatus)) {
        *value = seconds;
        *status = hexStatus;
        return end;
      }
    }
    *status = kConvValueOutOfRange;
    return text;
  }
  const char* p = text + 3;
  UtcFields fields = CurrentUtcFields();
  if (!ReadDate(p, fields) || *p != '\0') ReadTime(p, fields);
  LONGLONG seconds = 0;
  if (!SecondsFromUtcFields(fields.year, ClampField(fields.month, 1, 12), ClampField(fields.day, 1, 31),
                            ClampField(fields.hour, 0, 23), ClampField(fields.minute, 0, 59), ClampField(fields.second, 0, 59),
                            seconds))
    seconds = 0;  // a date the calendar cannot hold
  *value = static_cast<ULONGLONG>(seconds);
  *status = kConvOk;
  return p;
}
