/*
 * Drives VARIANT conversion, copying and clearing, first through the plain calls and then through
 * the CComVariant and _variant_t wrappers. Small helpers build the source values, and tables pair
 * sources with the results expected of them. Ownership matters throughout: a text made by a helper
 * has to be cleared by the test or handed to an Owned, whose destructor clears it. The locale is
 * per-thread state, so the tests that switch it to 1031 set 1033 afterwards.
 */
#include "comtest.h"
#include "kpl/text/localeinfo.h"

namespace {

using comtest::Counter;

// A variant made from a value, owned by the test.
struct Owned {
  VARIANT v;
  Owned() { VariantInit(&v); }
  ~Owned() { VariantClear(&v); }
};

// The returned variant owns a newly allocated BSTR, which the caller must release with
// VariantClear, directly or through an Owned.
VARIANT Text(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}
VARIANT Of(VARTYPE vt, int64_t value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  switch (vt) {
    case VT_I2: v.iVal = static_cast<SHORT>(value); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(value); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(value); break;
    case VT_UINT: v.uintVal = static_cast<UINT>(value); break;
    // A nonzero value becomes VARIANT_TRUE, which is -1, so Of(VT_BOOL, 1) converts to the text
    // "-1" and to the number -1.
    case VT_BOOL: v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; break;
    // VT_I4 and VT_INT come here too: the union members share their first byte, so on a
    // little-endian machine the low half of llVal is lVal or intVal. For VT_EMPTY the value plays
    // no part.
    default: v.llVal = value;
  }
  return v;
}
VARIANT Real(double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}

// Reals are expected with at most 15 significant digits, so 1.0 / 3 ends after fifteen threes.
// VARIANT_ALPHABOOL turns the boolean texts from -1 and 0 into True and False.
TEST(VariantChangeType, ToTextFromTheTypesUsed) {
  struct Case {
    VARIANT source;
    USHORT flags;
    const char16_t* expected;
  } cases[] = {
      {Of(VT_I2, -12), 0, u"-12"},
      {Of(VT_I4, 2147483647), 0, u"2147483647"},
      {Of(VT_UI1, 255), 0, u"255"},
      {Of(VT_UI4, 4294967295u), 0, u"4294967295"},
      {Of(VT_INT, -7), 0, u"-7"},
      {Of(VT_UINT, 7), 0, u"7"},
      {Of(VT_BOOL, 1), 0, u"-1"},
      {Of(VT_BOOL, 0), 0, u"0"},
      {Of(VT_BOOL, 1), VARIANT_ALPHABOOL, u"True"},
      {Of(VT_BOOL, 0), VARIANT_ALPHABOOL, u"False"},
      {Real(1.5), 0, u"1.5"},
      {Real(0.1), 0, u"0.1"},
      {Real(-2.0), 0, u"-2"},
      {Real(1e20), 0, u"1E+20"},
      {Real(1.0 / 3), 0, u"0.333333333333333"},
      {Of(VT_EMPTY, 0), 0, u""},
  };
  SetThreadLocale(1031);  // a decimal-comma locale changes nothing
  for (Case& c : cases) {
    Owned result;
    ASSERT_EQ(VariantChangeType(&result.v, &c.source, c.flags, VT_BSTR), S_OK) << kpl::Utf8FromUtf16(c.expected);
    EXPECT_EQ(result.v.vt, VT_BSTR);
    ASSERT_NE(result.v.bstrVal, nullptr);
    EXPECT_EQ(std::u16string(result.v.bstrVal), c.expected);
  }
  SetThreadLocale(1033);
  VARIANT single;
  VariantInit(&single);
  single.vt = VT_R4;
  // Widened to double, 0.1f is about 0.100000001490116, which would show at 15 digits. The
  // expected "0.1" therefore needs the shorter precision of a float.
  single.fltVal = 0.1f;
  Owned result;
  ASSERT_EQ(VariantChangeType(&result.v, &single, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(result.v.bstrVal), u"0.1");
}

TEST(VariantChangeType, NullConvertsToNothingButItself) {
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  Owned target;
  // The struct assignment hands the BSTR over without copying it, so target is now its one owner.
  target.v = Text(u"kept");
  for (VARTYPE vt : {VT_BSTR, VT_I4, VT_I2, VT_BOOL, VT_R8, VT_UI4}) {
    EXPECT_EQ(VariantChangeType(&target.v, &null, 0, vt), DISP_E_TYPEMISMATCH) << vt;
    EXPECT_EQ(std::u16string(target.v.bstrVal), u"kept") << "a failed conversion leaves the target";
  }
  EXPECT_EQ(DISP_E_TYPEMISMATCH, KPL_HR(0x80020005));
  EXPECT_EQ(VariantChangeType(&target.v, &null, 0, VT_NULL), S_OK);
  EXPECT_EQ(target.v.vt, VT_NULL);
}

// Each row gives a source, a target type, the result code and, on success, the number. Ties go to
// the even neighbour, so 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. Text that is no number is a
// type mismatch, while a readable number outside the target's range is an overflow: 32768 is one
// too many for VT_I2.
TEST(VariantChangeType, NumbersFromTextsAndOtherNumbers) {
  struct Case {
    const char* what;
    VARIANT source;
    VARTYPE target;
    HRESULT hr;
    int64_t expected;
  } cases[] = {
      {"decimal text", Text(u"12"), VT_I4, S_OK, 12},
      {"blanks and sign", Text(u"  -34 "), VT_I2, S_OK, -34},
      {"real text rounds half to even", Text(u"2.5"), VT_I4, S_OK, 2},
      {"real text rounds half to even, up", Text(u"3.5"), VT_INT, S_OK, 4},
      {"exponent", Text(u"1e3"), VT_UI4, S_OK, 1000},
      {"not a number", Text(u"x"), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"empty text", Text(u""), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"trailing junk", Text(u"12a"), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"hex is not decimal", Text(u"0x10"), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"lone sign", Text(u"-"), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"text beyond I4", Text(u"2147483648"), VT_I4, DISP_E_OVERFLOW, 0},
      {"text beyond 64 bits", Text(u"99999999999999999999"), VT_I4, DISP_E_OVERFLOW, 0},
      {"text beyond I2", Text(u"32768"), VT_I2, DISP_E_OVERFLOW, 0},
      {"negative to UI4", Text(u"-1"), VT_UI4, DISP_E_OVERFLOW, 0},
      {"I4 to I2 in range", Of(VT_I4, -32768), VT_I2, S_OK, -32768},
      {"I4 to I2 beyond", Of(VT_I4, 40000), VT_I2, DISP_E_OVERFLOW, 0},
      {"UI4 to I4 beyond", Of(VT_UI4, 0x80000000u), VT_I4, DISP_E_OVERFLOW, 0},
      {"I4 -1 to UI4", Of(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, 0},
      {"UI1 to I4", Of(VT_UI1, 200), VT_I4, S_OK, 200},
      {"BOOL true to I4", Of(VT_BOOL, 1), VT_I4, S_OK, -1},
      {"empty to I4", Of(VT_EMPTY, 0), VT_I4, S_OK, 0},
      {"R8 to I4", Real(-1.5), VT_I4, S_OK, -2},
      {"R8 beyond I4", Real(3e9), VT_I4, DISP_E_OVERFLOW, 0},
      {"I4 to BOOL", Of(VT_I4, 5), VT_BOOL, S_OK, VARIANT_TRUE},
      {"zero text to BOOL", Text(u"0"), VT_BOOL, S_OK, VARIANT_FALSE},
      {"word to BOOL", Text(u" true "), VT_BOOL, S_OK, VARIANT_TRUE},
      {"False to BOOL", Text(u"False"), VT_BOOL, S_OK, VARIANT_FALSE},
      {"word to I4", Text(u"True"), VT_I4, DISP_E_TYPEMISMATCH, 0},
  };
  for (Case& c : cases) {
    Owned result;
    EXPECT_EQ(VariantChangeType(&result.v, &c.source, 0, c.target), c.hr) << c.what;
    // Done before the continue below, so that rows expecting a failure free their text too.
    VariantClear(&c.source);
    if (c.hr != S_OK) {
      // result began as VT_EMPTY, so this shows that a failed conversion did not change its type.
      EXPECT_EQ(result.v.vt, VT_EMPTY) << c.what;
      continue;
    }
    ASSERT_EQ(result.v.vt, c.target) << c.what;
    int64_t got = 0;
    switch (c.target) {
      case VT_I2: got = result.v.iVal; break;
      case VT_I4: got = result.v.lVal; break;
      case VT_INT: got = result.v.intVal; break;
      case VT_UI4: got = result.v.ulVal; break;
      case VT_BOOL: got = result.v.boolVal; break;
      default: FAIL() << c.what;
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
  EXPECT_EQ(DISP_E_OVERFLOW, KPL_HR(0x8002000A));
}

// The point is the decimal sign even under 1031, so "1,25" is refused and not read as 1.25.
// "1e400" exceeds the range of a double and must give an overflow, not infinity. The words inf and
// nan, which C's strtod accepts, are refused.
TEST(VariantChangeType, RealsReadWithAPointWhateverTheLocale) {
  SetThreadLocale(1031);
  struct Case {
    const char16_t* text;
    HRESULT hr;
    double expected;
  } cases[] = {{u"1.25", S_OK, 1.25},       {u"-0.5", S_OK, -0.5},  {u".5", S_OK, 0.5},
               {u"2.", S_OK, 2.0},          {u"1,25", DISP_E_TYPEMISMATCH, 0}, {u"1e400", DISP_E_OVERFLOW, 0},
               {u"inf", DISP_E_TYPEMISMATCH, 0}, {u"nan", DISP_E_TYPEMISMATCH, 0}};
  for (const Case& c : cases) {
    VARIANT source = Text(c.text);
    Owned result;
    EXPECT_EQ(VariantChangeType(&result.v, &source, 0, VT_R8), c.hr) << kpl::Utf8FromUtf16(c.text);
    if (c.hr == S_OK) {
      EXPECT_EQ(result.v.dblVal, c.expected) << kpl::Utf8FromUtf16(c.text);
    }
    VariantClear(&source);
  }
  SetThreadLocale(1033);
  // 1e300 fits a double but not a float, whose largest value is about 3.4e38.
  VARIANT big = Real(1e300);
  Owned single;
  EXPECT_EQ(VariantChangeType(&single.v, &big, 0, VT_R4), DISP_E_OVERFLOW);
}

TEST(VariantChangeType, InPlaceByReferenceAndInterfaces) {
  Owned v;
  v.v = Of(VT_I4, 42);
  // Source and target are the same variant, so the conversion has to read the old value before it
  // overwrites it.
  ASSERT_EQ(VariantChangeType(&v.v, &v.v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(v.v.bstrVal), u"42");
  ASSERT_EQ(VariantChangeType(&v.v, &v.v, 0, VT_I2), S_OK);  // the text is freed by the conversion
  EXPECT_EQ(v.v.iVal, 42);

  // byRef holds only the address of this variable, which must therefore outlive it; the conversion
  // reads the 7 through that address.
  LONG referenced = 7;
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BYREF | VT_I4;
  byRef.plVal = &referenced;
  Owned text;
  ASSERT_EQ(VariantChangeType(&text.v, &byRef, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(text.v.bstrVal), u"7");

  auto* counter = new Counter;
  Owned unknown;
  unknown.v.vt = VT_UNKNOWN;
  unknown.v.punkVal = static_cast<comtest::ICounter*>(counter);  // the variant owns the first reference
  Owned dispatch;
  EXPECT_EQ(VariantChangeType(&dispatch.v, &unknown.v, 0, VT_DISPATCH), E_NOINTERFACE);
  EXPECT_EQ(VariantChangeType(&dispatch.v, &unknown.v, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(counter->references(), 1u);
  // A number that names no type gets its own code, distinct from the mismatch between two known
  // types above.
  EXPECT_EQ(VariantChangeType(&dispatch.v, &unknown.v, 0, 0x0FFF), DISP_E_BADVARTYPE);
}

TEST(Variant, CopyClearAndIndirection) {
  auto* counter = new Counter;
  Owned source;
  source.v.vt = VT_UNKNOWN;
  source.v.punkVal = static_cast<comtest::ICounter*>(counter);
  {
    Owned copy;
    // Copying an interface adds a reference and the end of the inner block gives it back, so the
    // count goes 1, 2, 1.
    ASSERT_EQ(VariantCopy(&copy.v, &source.v), S_OK);
    EXPECT_EQ(counter->references(), 2u);
  }
  EXPECT_EQ(counter->references(), 1u);

  const char bytes[] = {'a', 'b', 'c'};
  Owned odd;
  odd.v.vt = VT_BSTR;
  // Three bytes are one and a half UTF-16 units. A copy sized by SysStringLen would count one unit
  // and keep two bytes, so copying has to go by the byte length.
  odd.v.bstrVal = SysAllocStringByteLen(bytes, 3);
  Owned oddCopy;
  ASSERT_EQ(VariantCopy(&oddCopy.v, &odd.v), S_OK);
  EXPECT_NE(oddCopy.v.bstrVal, odd.v.bstrVal);
  EXPECT_EQ(SysStringByteLen(oddCopy.v.bstrVal), 3u);

  BSTR referenced = SysAllocString(u"by reference");
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BYREF | VT_BSTR;
  byRef.pbstrVal = &referenced;
  Owned plain;
  // Only the address is copied here, so plain does not own the string yet. VariantCopyInd then
  // replaces the reference with a text of its own, hence the different pointer below.
  ASSERT_EQ(VariantCopy(&plain.v, &byRef), S_OK);
  EXPECT_EQ(plain.v.vt, VT_BYREF | VT_BSTR) << "VariantCopy keeps the reference";
  ASSERT_EQ(VariantCopyInd(&plain.v, &byRef), S_OK);
  EXPECT_EQ(plain.v.vt, VT_BSTR);
  EXPECT_NE(plain.v.bstrVal, referenced);
  EXPECT_EQ(std::u16string(plain.v.bstrVal), u"by reference");
  // The test still owns this string: plain has its own copy by now, and byRef only pointed here.
  SysFreeString(referenced);
  EXPECT_EQ(VariantClear(&byRef), S_OK) << "clearing a reference frees nothing";

  VARIANT inner = Of(VT_I4, 9);
  VARIANT toVariant;
  VariantInit(&toVariant);
  toVariant.vt = VT_BYREF | VT_VARIANT;
  toVariant.pvarVal = &inner;
  Owned derefed;
  ASSERT_EQ(VariantCopyInd(&derefed.v, &toVariant), S_OK);
  EXPECT_EQ(derefed.v.vt, VT_I4);
  EXPECT_EQ(derefed.v.lVal, 9);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x7777;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  // A refused clear leaves the type as it was and does not reset it to VT_EMPTY.
  EXPECT_EQ(bad.vt, 0x7777);
  EXPECT_EQ(VariantCopy(&plain.v, &bad), DISP_E_BADVARTYPE);
  bad.vt = VT_VARIANT;  // a variant holds another only by reference
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

TEST(Variant, WrappersConvertClearAndDetach) {
  CComVariant number(12);
  EXPECT_EQ(number.vt, VT_I4);
  // Without a source argument ChangeType converts the wrapper in place; with one, as below, it
  // converts the other variant into this one and leaves that other as it was.
  ASSERT_EQ(number.ChangeType(VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(number.bstrVal), u"12");
  CComVariant text(u"34");
  CComVariant converted;
  ASSERT_EQ(converted.ChangeType(VT_I4, &text), S_OK);
  EXPECT_EQ(converted.lVal, 34);
  EXPECT_TRUE(CComVariant(u"34") == text);
  // Equality does not convert: the VT_I4 34 and the text "34" differ by type.
  EXPECT_FALSE(CComVariant(34) == text);
  EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);
  EXPECT_EQ(CComVariant(7u).vt, VT_UI4);
  EXPECT_EQ(CComVariant(7, VT_INT).vt, VT_INT);
  EXPECT_EQ(CComVariant(2.5).vt, VT_R8);
  EXPECT_EQ(CComVariant("abc").vt, VT_BSTR);

  VARIANT out;
  VariantInit(&out);
  // Detach and Attach move the one BSTR from text to out to attached. The giver becomes VT_EMPTY
  // each time, so the string has a single owner and is freed once.
  ASSERT_EQ(text.Detach(&out), S_OK);
  EXPECT_EQ(text.vt, VT_EMPTY);
  EXPECT_EQ(std::u16string(out.bstrVal), u"34");
  CComVariant attached;
  ASSERT_EQ(attached.Attach(&out), S_OK);
  EXPECT_EQ(out.vt, VT_EMPTY);
  BSTR copied = nullptr;
  ASSERT_EQ(attached.CopyTo(&copied), S_OK);
  EXPECT_EQ(std::u16string(copied), u"34");
  SysFreeString(copied);

  _variant_t value(u"56");
  EXPECT_EQ(static_cast<LONG>(value), 56);
  EXPECT_EQ(static_cast<double>(_variant_t(u"0.25")), 0.25);
  _bstr_t asText = _variant_t(78);
  EXPECT_TRUE(asText == u"78");
  value.ChangeType(VT_I4);
  EXPECT_EQ(value.lVal, 56);
  // The caller owns what Detach returns; a VT_I4 holds nothing to free, so detached needs no
  // VariantClear.
  VARIANT detached = value.Detach();
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(detached.lVal, 56);
  _variant_t null;
  null.vt = VT_NULL;
  try {
    null.ChangeType(VT_BSTR);
    ADD_FAILURE() << "VT_NULL converted";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
  }
  EXPECT_THROW(static_cast<void>(_bstr_t{null}), _com_error);
  null.Clear();
  EXPECT_EQ(null.vt, VT_EMPTY);
}

// A text built with zeros inside (as a base64 property may hold) keeps its whole length when it becomes a variant,
// whether made from the owner or assigned from it; a null owner stays a null text.
TEST(Variant, FromACComBstrKeepsItsWholeLength) {
  // Three units with a zero in the middle: code that looked for the terminator would stop after
  // the a and report a length of 1.
  const char16_t withZero[] = {u'a', 0, u'b'};
  const CComBSTR text(3, withZero);
  const CComVariant made(text);
  ASSERT_EQ(made.vt, VT_BSTR);
  EXPECT_EQ(kpl::com::BstrView(made.bstrVal), std::u16string_view(withZero, 3));
  CComVariant assigned;
  assigned = text;
  ASSERT_EQ(assigned.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(assigned.bstrVal), 3u);
  // A null text keeps the type VT_BSTR and does not become VT_EMPTY, so code that reads bstrVal
  // must allow for null.
  const CComVariant fromNull{CComBSTR()};
  EXPECT_EQ(fromNull.vt, VT_BSTR);
  EXPECT_EQ(fromNull.bstrVal, nullptr);
}

}  // namespace
