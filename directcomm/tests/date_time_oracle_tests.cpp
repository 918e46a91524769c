// Date and time values against independent oracles: Python's datetime (proleptic Gregorian) for every day
// count of DATE_AND_TIME from both bases, weekdays and known DATE_AND_TIME values, and GNU date for the text
// formats. Each test skips itself when its program is missing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CipDissector.h"
#include "attributes/DateTime.h"
#include "cip/ByteCursor.h"
#include "kpl/kpltest.h"

namespace {

using cip_dissector::OnPath;
using cip_dissector::RunProgram;

// Runs the program and answers its standard output.
std::string Output(const std::vector<std::string>& arguments) {
  kpl::test::ScopedFileRoot root;
  const std::filesystem::path file = root.path() + "/out.txt";
  if (RunProgram(arguments, &file) != 0) return {};
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DateTimeOracle, DayCountsAndWeekDaysAgainstPython) {
  if (!OnPath("python3")) GTEST_SKIP() << "python3 is not installed";
  // base, day count, year, month, day, weekday (0 Sunday) for every 16-bit day count.
  const std::string script =
      "import datetime\n"
      "for base in (1970, 1972):\n"
      "  start = datetime.date(base, 1, 1)\n"
      "  for n in range(65536):\n"
      "    d = start + datetime.timedelta(days=n)\n"
      "    print(base, n, d.year, d.month, d.day, (d.weekday() + 1) % 7)\n";
  std::istringstream lines(Output({"python3", "-c", script}));
  size_t checked = 0;
  int base = 0, year = 0, month = 0, day = 0, weekDay = 0;
  DWORD n = 0;
  while (lines >> base >> n >> year >> month >> day >> weekDay) {
    int gotDay = 0, gotMonth = 0, gotYear = 0;
    oa_DayCountToDate(n, base, &gotDay, &gotMonth, &gotYear);
    ASSERT_EQ(gotYear * 10000 + gotMonth * 100 + gotDay, year * 10000 + month * 100 + day) << base << " + " << n;
    ASSERT_EQ(oa_DateToDayCount(day, month, year, base), static_cast<LONGLONG>(n)) << base << " + " << n;
    if (year <= 2151) { ASSERT_EQ(oa_WeekDay(year, month, day), weekDay) << year << "-" << month << "-" << day; }
    ++checked;
  }
  EXPECT_EQ(checked, 2u * 65536u);
}

TEST(DateTimeOracle, DateAndTimeAsThePublicDefinitionsGiveIt) {
  if (!OnPath("python3")) GTEST_SKIP() << "python3 is not installed";
  // TIME_OF_DAY (milliseconds since midnight), then DATE (days since 1972-01-01), and the date's text.
  const std::string script =
      "import datetime\n"
      "for t in ('1972-01-01 00:00:00.000', '1999-12-31 23:59:59.999', '2000-02-29 12:00:00.500',\n"
      "          '2038-01-19 03:14:07.000', '2151-06-06 23:59:59.999'):\n"
      "  d = datetime.datetime.strptime(t, '%Y-%m-%d %H:%M:%S.%f')\n"
      "  ms = ((d.hour * 60 + d.minute) * 60 + d.second) * 1000 + d.microsecond // 1000\n"
      "  days = (d.date() - datetime.date(1972, 1, 1)).days\n"
      "  print(ms, days, d.strftime('%d-%b-%Y %H:%M:%S.') + '%03d' % (d.microsecond // 1000))\n";
  std::istringstream lines(Output({"python3", "-c", script}));
  size_t checked = 0;
  DWORD ms = 0;
  WORD days = 0;
  std::string date, time;
  while (lines >> ms >> days >> date >> time) {
    BYTE wire[kDateAndTimeBytes];
    StoreLittleEndian(wire, ms, 4);
    StoreU16(wire + 4, days);
    char text[64] = "";
    EXPECT_EQ(oa_FormatDateAndTime(text, sizeof text, wire, 2, 1972), kDateTimeOk);
    EXPECT_EQ(std::string(text), date + " " + time);
    BYTE read[kDateAndTimeBytes] = {};
    EXPECT_EQ(oa_ParseDateAndTime(read, (date + " " + time).c_str(), 2, 1972), kDateTimeOk);
    EXPECT_EQ(std::vector<BYTE>(read, read + 6), std::vector<BYTE>(wire, wire + 6)) << date;
    ++checked;
  }
  EXPECT_EQ(checked, 5u);
}

TEST(DateTimeOracle, FormatsAgainstGnuDate) {
  if (!OnPath("date") || !OnPath("env")) GTEST_SKIP() << "GNU date is not installed";
  // Seconds since 1970 (base 1970 LTIME is the same count in microseconds).
  const long long seconds[] = {0, 68169600, 951782400, 2147483647, 4102444799, 5662224000};
  struct Form {
    int format;
    const char* gnu;
    const char* suffix;  // our milliseconds (and year) after GNU date's text
  };
  const Form forms[] = {{2, "+%d-%b-%Y %H:%M:%S", ".000"},
                        {3, "+%a %b %d %H:%M:%S", ".000 %Y"},
                        {4, "+%b %d %Y %H:%M:%S", ""},
                        {5, "+%b %d %Y %H:%M:%S", ".000"}};
  for (long long s : seconds) {
    for (const Form& form : forms) {
      std::string expected =
          Output({"env", "LC_ALL=C", "date", "-u", "-d", "@" + std::to_string(s), std::string(form.gnu) + form.suffix});
      ASSERT_FALSE(expected.empty());
      if (expected.back() == '\n') expected.pop_back();
      char text[64] = "";
      EXPECT_EQ(oa_FormatLTime(text, sizeof text, static_cast<ULONGLONG>(s) * 1000000, form.format, 1970),
                kDateTimeOk);
      EXPECT_EQ(std::string(text), expected) << s << " format " << form.format;
    }
  }
}

}  // namespace
