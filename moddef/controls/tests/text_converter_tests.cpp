// The integer converter and the integer mask: conversions with their codes and host prompts, the character
// and text checks of the mask, and the conversion checked against the C library.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "controls/EditMasks.h"
#include "controls/TextConverters.h"
#include "host_dialog_fixture.h"

namespace controls_test {
namespace {

// Runs tables of texts through one converter and one mask, singletons that all the tests here
// share. The converter answers with an HRESULT, a value written through a pointer and a prompt for
// the user; the mask judges signs and characters by place and knows no numeric limits. Refusals
// come in two kinds: a kCnv code with a prompt, or E_FAIL for a number too large for 64 bits,
// which leaves the prompt empty and writes to the trace log instead.
class TextConverterTest : public moddef_test::HostDialogTest {
 protected:
  CCnvTextToInteger& converter_ = CCnvTextToInteger::GetInstance();
  CEditIntegerMask& mask_ = CEditIntegerMask::GetInstance();
};

TEST_F(TextConverterTest, IntegersConvertOrAreRefusedWithTheHostsPrompt) {
  struct Case {
    const char16_t* text;
    HRESULT result;
    int value;
    const char16_t* prompt;
    HRESULT maskCheck;  // the mask's ValidateChars of the text as it is
  };
  // Conversion trims blanks that the mask refuses, so " 0042 " gives 42 but fails maskCheck.
  // 2147483648 still fits 64 bits and is refused by range with a prompt; 9223372036854775808 is
  // one past the 64-bit maximum and ends in E_FAIL. The mask passes both, since every character is
  // a digit.
  const Case cases[] = {
      {u" 0042 ", S_OK, 42, u"", kCnvCharNotAllowed},
      {u"+7", S_OK, 7, u"", S_OK},
      {u"-2147483648", S_OK, INT_MIN, u"", S_OK},
      {u"", kCnvEmptyText, 0, u"The value is empty.", kCnvEmptyText},
      {u"   ", kCnvEmptyText, 0, u"The value is empty.", kCnvCharNotAllowed},
      {u"1.5", kCnvNotANumber, 0, u"1.5 is not a valid value.", kCnvCharNotAllowed},
      {u"4-2", kCnvNotANumber, 0, u"4-2 is not a valid value.", kCnvSignNotAtStart},
      {u"-", kCnvNotANumber, 0, u"- is not a valid value.", kCnvNoDigit},
      {u" x1", kCnvNotANumber, 0, u" x1 is not a valid value.", kCnvCharNotAllowed},
      {u"2147483648", kCnvAboveMaximum, 0, u"2147483648 is greater than 2147483647.", S_OK},
      {u"-2147483649", kCnvBelowMinimum, 0, u"-2147483649 is less than -2147483648.", S_OK},
      {u"9223372036854775808", E_FAIL, 0, u"", S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.text));
    kpl::test::clearKplLog();
    // No case expects -99, so finding it afterwards proves that a refused conversion left the
    // caller's variable alone.
    int value = -99;
    // Made anew for each case, so that an expected empty prompt cannot be a leftover of the case
    // before.
    CPromptInfo prompt;
    EXPECT_EQ(converter_.ConvertTextToInteger(c.text, &value, &prompt), c.result);
    EXPECT_EQ(value, c.result == S_OK ? c.value : -99) << "written only on success";
    EXPECT_EQ(prompt.m_strText, c.prompt);
    EXPECT_EQ(mask_.ValidateChars(c.text), c.maskCheck);
    EXPECT_EQ(converter_.ConvertTextToInteger(c.text, nullptr, nullptr), c.result) << "without a record";
    // The log was cleared at the start of the case, so the 2 covers both conversions above, with
    // and without a prompt record.
    EXPECT_EQ(TraceMessages().size(), c.result == E_FAIL ? 2u : 0u);
  }
  // Reads the log that the last case left. The overflowing text must therefore stay last in the
  // table: a case after it would clear the log and leave front() without an entry.
  EXPECT_EQ(TraceMessages().front(), u"Error: Conversion of text 9223372036854775808 exceeded __int64 data type!");
  EXPECT_EQ(kpl::test::kplLogEntries().front().sourceFile, u"CnvTextToInteger");
  EXPECT_EQ(kpl::test::kplLogEntries().front().level, 0);
}

TEST_F(TextConverterTest, UnsignedConversionsHaveTheirOwnLimits) {
  UINT value = 0;
  CPromptInfo prompt;
  EXPECT_EQ(converter_.ConvertTextToUnsigned(u"4294967295", &value, &prompt), S_OK);
  EXPECT_EQ(value, 4294967295u);
  EXPECT_EQ(converter_.ConvertTextToUnsigned(u"4294967296", &value, &prompt), kCnvAboveMaximum);
  EXPECT_EQ(prompt.m_strText, u"4294967296 is greater than 4294967295.");
  EXPECT_EQ(converter_.ConvertTextToUnsigned(u"-1", &value, &prompt), kCnvBelowMinimum);
  EXPECT_EQ(prompt.m_strText, u"-1 is less than 0.");

  // Starts at 5 so that the 0 expected from "-0" must have been written by the call.
  ULONGLONG wide = 5;
  EXPECT_EQ(converter_.ConvertTextToUnsigned64(u"-0", &wide, nullptr), S_OK);
  EXPECT_EQ(wide, 0u);
  // The 32-bit conversion refuses -1 with kCnvBelowMinimum and a prompt; the 64-bit one answers
  // E_FAIL, the same as for a number above its maximum.
  EXPECT_EQ(converter_.ConvertTextToUnsigned64(u"-1", &wide, nullptr), E_FAIL);
  EXPECT_EQ(converter_.ConvertTextToUnsigned64(u"18446744073709551615", &wide, nullptr), S_OK);
  EXPECT_EQ(wide, 18446744073709551615u);
  EXPECT_EQ(converter_.ConvertTextToUnsigned64(u"18446744073709551616", &wide, nullptr), E_FAIL);
  EXPECT_EQ(converter_.ConvertTextToUnsigned64(u"", &wide, &prompt), kCnvEmptyText);
  EXPECT_EQ(prompt.m_strText, u"The value is empty.");
}

TEST_F(TextConverterTest, FormatsAndLeadingZeros) {
  CString text;
  converter_.FormatInteger(-42, text);
  EXPECT_EQ(text, u"-42");
  converter_.FormatUnsigned(4294967295u, text);
  EXPECT_EQ(text, u"4294967295");
  // LLONG_MIN has no positive counterpart in 64 bits, so a formatter that negates first and then
  // prints the digits would overflow here.
  converter_.FormatInteger64(LLONG_MIN, text);
  EXPECT_EQ(text, u"-9223372036854775808");
  converter_.FormatUnsigned64(ULLONG_MAX, text);
  EXPECT_EQ(text, u"18446744073709551615");

  // The last zero stays, so "000" becomes "0" and not an empty text. Only zeros at the very start
  // count: "-007" begins with a sign and is left as it is.
  const std::pair<const char16_t*, const char16_t*> strips[] = {
      {u"000", u"0"}, {u"007", u"7"}, {u"", u""}, {u"70", u"70"}, {u"0", u"0"}, {u"-007", u"-007"}};
  for (const auto& [before, after] : strips) {
    CString stripped = before;
    // The text is stripped in place and the result tells whether it changed, hence TRUE for "007"
    // and FALSE for "70".
    EXPECT_EQ(converter_.StripLeadingZeros(stripped), CString(before) != after) << kpl::Utf8FromUtf16(before);
    EXPECT_EQ(stripped, after);
  }
  CString normal = u"0042";
  BOOL changed = FALSE;
  EXPECT_EQ(mask_.NormaliseText(normal, &changed, nullptr), S_OK);
  EXPECT_EQ(normal, u"42");
  EXPECT_TRUE(changed);
  CString refused = u"4x";
  // The flag still holds TRUE from the call before, so the FALSE below shows that a refusal resets
  // it too.
  EXPECT_EQ(mask_.NormaliseText(refused, &changed, nullptr), kCnvNotANumber);
  EXPECT_FALSE(changed);
  EXPECT_EQ(refused, u"4x");
}

TEST_F(TextConverterTest, TheMaskDecidesEachTypedCharacterByItsPlace) {
  struct Case {
    const char16_t* text;
    // Half-open range of the text that the typed character replaces; equal values mean a plain
    // insertion point.
    int start, end;
    WCHAR character;
    int signMode;
    HRESULT result;
  };
  // The character is judged against what remains once the range is replaced: '+' over [0, 1) of
  // "-3" gives "+3" and passes, while '4' at 0 would give "4-3" and is refused. Backspace passes
  // under either sign of text, as it edits and adds nothing.
  const Case cases[] = {
      {u"", 0, 0, u'-', kSignModePlus, kCnvMinusNotAllowed},     // range 0 to 10
      {u"", 0, 0, u'-', kSignModePlusMinus, S_OK},                // range -5 to 5
      {u"", 0, 0, u'+', kSignModePlus, S_OK},
      {u"3", 1, 1, u'-', kSignModePlusMinus, kCnvSignNotAtStart},  // after a digit
      {u"-3", 0, 0, u'-', kSignModePlusMinus, kCnvSignNotAtStart},  // a second sign
      {u"-3", 0, 1, u'+', kSignModePlusMinus, S_OK},                // replaces the sign
      {u"-3", 0, 0, u'4', kSignModePlusMinus, kCnvCharNotAllowed},  // before the sign
      {u"-3", 1, 1, u'4', kSignModePlusMinus, S_OK},
      {u"-3", 0, 2, u'4', kSignModePlusMinus, S_OK},
      {u"12", 1, 1, u'5', kSignModePlus, S_OK},
      {u"12", 2, 2, u'.', kSignModePlus, kCnvCharNotAllowed},
      {u"12", 0, 0, u'\b', kSignModePlus, S_OK},
      {u"-", 1, 1, u'\b', kSignModePlus, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.text) + " [" + std::to_string(c.start) + ", " + std::to_string(c.end) +
                 ") '" + static_cast<char>(c.character) + "'");
    EXPECT_EQ(mask_.ValidateChar(c.text, c.start, c.end, c.character, c.signMode), c.result);
  }
}

TEST_F(TextConverterTest, APastedTextIsCheckedWholeAndTrimmed) {
  struct Case {
    const char16_t* newText;
    const char16_t* inserted;
    int signMode;
    HRESULT result;
    const char16_t* insertedAfter;
  };
  // The sign is judged by its place in the whole new text, so a pasted "-" fails in "1-2". Blanks
  // are tolerated here, unlike in ValidateChars, and trimmed from the inserted piece; a refused
  // piece comes back unchanged.
  const Case cases[] = {
      {u"1 25", u" 25 ", kSignModePlus, S_OK, u"25"},
      {u"-25", u"-25", kSignModePlus, kCnvMinusNotAllowed, u"-25"},
      {u"-25", u"-25", kSignModePlusMinus, S_OK, u"-25"},
      {u"+25", u"+25", 0, kCnvPlusNotAllowed, u"+25"},
      {u"12a", u"a", kSignModePlus, kCnvCharNotAllowed, u"a"},
      {u"1-2", u"-", kSignModePlusMinus, kCnvSignNotAtStart, u"-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.newText));
    // ValidateText trims its second argument in place, so it needs a modifiable copy.
    CString inserted = c.inserted;
    EXPECT_EQ(mask_.ValidateText(c.newText, inserted, c.signMode), c.result);
    EXPECT_EQ(inserted, c.insertedAfter);
  }
}

// Outside reference: strtoll with ERANGE, with the converter's own rules (the whole trimmed text is read, a
// sign only at its start).
TEST_F(TextConverterTest, AgreesWithTheCLibrary) {
  // Values on both sides of the signed 32-bit and 64-bit limits and of the unsigned 32-bit
  // maximum. The last text has more digits than the largest LONGLONG yet means 1, so overflow has
  // to be judged by value and not by length.
  const char* const texts[] = {"0",  "-0", "+7", " 0042 ", "9223372036854775807", "-9223372036854775808",
                               "9223372036854775808", "-9223372036854775809", "2147483647", "2147483648",
                               "-2147483648", "-2147483649", "4294967295", "4294967296", "000000000000000000001"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::u16string wide;
    for (const char* c = text; *c != 0; ++c) wide += static_cast<char16_t>(*c);
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE from an
    // earlier text would otherwise count for this one.
    errno = 0;
    char* end = nullptr;
    const long long expected = std::strtoll(text, &end, 10);
    // Kept at once because errno is reset for strtoull below. The returned value alone cannot
    // tell: on overflow it is clamped to LLONG_MAX, which is also the right answer for
    // 9223372036854775807.
    const bool overflow = errno == ERANGE;
    LONGLONG value = 0;
    const HRESULT hr = converter_.ConvertTextToValue(CString(std::u16string_view(wide)), &value, nullptr);
    if (overflow) {
      EXPECT_EQ(hr, E_FAIL);
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(value, expected);
    }
    int narrow = 0;
    const HRESULT hr32 = converter_.ConvertTextToInteger(CString(std::u16string_view(wide)), &narrow, nullptr);
    if (!overflow && expected > INT_MAX) { EXPECT_EQ(hr32, kCnvAboveMaximum); }
    if (!overflow && expected < INT_MIN) { EXPECT_EQ(hr32, kCnvBelowMinimum); }
    if (!overflow && expected >= INT_MIN && expected <= INT_MAX) { EXPECT_EQ(narrow, expected); }
    errno = 0;
    const unsigned long long expectedUnsigned = std::strtoull(text, nullptr, 10);
    ULONGLONG unsignedValue = 0;
    const HRESULT hr64 =
        converter_.ConvertTextToUnsigned64(CString(std::u16string_view(wide)), &unsignedValue, nullptr);
    // strtoull accepts a minus and wraps the value without ERANGE: "-2147483648" gives
    // 18446744071562067968. The converter refuses such texts, so the sign is looked up separately;
    // "-0" stays valid because its value is 0.
    const bool negative = std::string(text).find('-') != std::string::npos;
    // errno still has to hold strtoull's outcome here, so nothing run since that call may set it.
    if (errno == ERANGE || (negative && expectedUnsigned != 0)) {
      EXPECT_EQ(hr64, E_FAIL);
    } else {
      EXPECT_EQ(hr64, S_OK);
      EXPECT_EQ(unsignedValue, expectedUnsigned);
    }
  }
}

}  // namespace
}  // namespace controls_test
