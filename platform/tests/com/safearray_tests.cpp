/*
 * Exercises SAFEARRAY creation, bounds, element access, direct data access, copying and
 * destruction on vectors of strings, interface pointers, LONGs and VARIANTs, and on a
 * two-dimensional SHORT grid. The tests check the result codes together with ownership: what an
 * array copies or references when an element goes in, what the caller must free when one comes
 * out, and what destruction gives back. ASSERT guards the steps whose failure would leave later
 * lines working on a missing array or element.
 */
#include <cstring>

#include "comtest.h"

namespace {

using comtest::Counter;

TEST(SafeArray, BstrVectorWithLowerBoundOne) {
  SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 1, 3);
  ASSERT_NE(names, nullptr);
  VARTYPE vt = VT_EMPTY;
  ASSERT_EQ(SafeArrayGetVartype(names, &vt), S_OK);
  EXPECT_EQ(vt, VT_BSTR);
  EXPECT_EQ(SafeArrayGetDim(names), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(names), sizeof(BSTR));
  LONG lower = 0, upper = 0;
  ASSERT_EQ(SafeArrayGetLBound(names, 1, &lower), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(names, 1, &upper), S_OK);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 3);

  const char16_t* texts[] = {u"Speed", u"Torque", u"Current"};
  for (LONG i = lower; i <= upper; ++i) {
    // The C array counts from 0 and the SAFEARRAY from 1: index 1 takes texts[0], "Speed", and
    // index 3 takes texts[2], "Current".
    BSTR text = SysAllocString(texts[i - 1]);
    // A BSTR goes in as the pointer itself, unlike the LONG and SHORT elements further down, which
    // are passed by address.
    ASSERT_EQ(SafeArrayPutElement(names, &i, text), S_OK);
    SysFreeString(text);  // the array keeps its own copy
  }
  LONG index = 1;
  BSTR replacement = SysAllocString(u"Frequency");
  ASSERT_EQ(SafeArrayPutElement(names, &index, replacement), S_OK);  // frees the element it replaces
  SysFreeString(replacement);

  std::u16string joined;
  for (LONG i = lower; i <= upper; ++i) {
    BSTR text = nullptr;
    ASSERT_EQ(SafeArrayGetElement(names, &i, &text), S_OK);
    joined += std::u16string(kpl::com::BstrView(text)) + u";";
    SysFreeString(text);  // a copy for the caller
  }
  EXPECT_EQ(joined, u"Frequency;Torque;Current;");

  // One below the lower bound, one above the upper bound, and a negative index. text stays NULL
  // throughout, so nothing needs freeing here.
  for (LONG outside : {0, 4, -1}) {
    BSTR text = nullptr;
    EXPECT_EQ(SafeArrayGetElement(names, &outside, &text), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPutElement(names, &outside, text), DISP_E_BADINDEX);
  }
  EXPECT_EQ(DISP_E_BADINDEX, KPL_HR(0x8002000B));
  // Dimensions are numbered from 1, so for a vector both 2 and 0 name no dimension.
  EXPECT_EQ(SafeArrayGetLBound(names, 2, &lower), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(names, 0, &upper), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(names), S_OK);
}

TEST(SafeArray, InterfaceElementsAreReferencedAndReleased) {
  auto* counter = new Counter;
  IUnknown* object = static_cast<comtest::ICounter*>(counter);
  SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
  ASSERT_NE(objects, nullptr);
  LONG index = 1;
  ASSERT_EQ(SafeArrayPutElement(objects, &index, object), S_OK);
  // One reference from creation and one held by the array.
  EXPECT_EQ(counter->references(), 2u);
  IUnknown* got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(objects, &index, &got), S_OK);
  EXPECT_EQ(got, object);
  // Reading an element adds a reference for the caller, who must release it.
  EXPECT_EQ(counter->references(), 3u);
  got->Release();
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(objects, &copy), S_OK);
  // The Release above went back to 2; the copied array holds its own reference, which makes 3
  // again.
  EXPECT_EQ(counter->references(), 3u);
  VARTYPE vt = VT_EMPTY;
  ASSERT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
  EXPECT_EQ(vt, VT_UNKNOWN);
  LONG empty = 0;
  // Element 0 was never set. got still holds the old pointer, so the NULL must come from the call.
  ASSERT_EQ(SafeArrayGetElement(copy, &empty, &got), S_OK);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
  // Two arrays gone, two references returned: 3 - 2 = 1.
  EXPECT_EQ(counter->references(), 1u);
  counter->Release();
}

TEST(SafeArray, LongsThroughDataAccessAndLocking) {
  SAFEARRAY* values = SafeArrayCreateVector(VT_I4, -2, 4);
  ASSERT_NE(values, nullptr);
  LONG* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(values, reinterpret_cast<void**>(&data)), S_OK);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(data[i], 0) << "created zeroed";
  for (int i = 0; i < 4; ++i) data[i] = (i + 1) * 10;
  // Data access holds a lock, so destruction is refused and the array stays usable.
  EXPECT_EQ(SafeArrayDestroy(values), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(values), S_OK);
  // The lock is already gone; a second release has nothing to match.
  EXPECT_EQ(SafeArrayUnaccessData(values), E_UNEXPECTED);
  LONG index = 0;  // the third element
  LONG value = 0;
  ASSERT_EQ(SafeArrayGetElement(values, &index, &value), S_OK);
  // With a lower bound of -2, index 0 lies 0 - (-2) = 2 places in, and data[2] is (2 + 1) * 10 =
  // 30.
  EXPECT_EQ(value, 30);
  LONG put = -5;
  ASSERT_EQ(SafeArrayPutElement(values, &index, &put), S_OK);
  EXPECT_EQ(data[2], -5);

  // A variant owns its array: clearing it destroys the array, copying it copies the array.
  CComVariant holder;
  // From here holder owns values, which is why no SafeArrayDestroy follows.
  holder.vt = VT_ARRAY | VT_I4;
  holder.parray = values;
  CComVariant copy(holder);
  ASSERT_EQ(copy.vt, VT_ARRAY | VT_I4);
  EXPECT_NE(copy.parray, values);
  ASSERT_EQ(SafeArrayGetElement(copy.parray, &index, &value), S_OK);
  EXPECT_EQ(value, -5);
  // The element type is taken from the array itself, since no VARTYPE is passed.
  CComVariant fromArray(static_cast<const SAFEARRAY*>(values));
  EXPECT_EQ(fromArray.vt, VT_ARRAY | VT_I4);
}

TEST(SafeArray, VariantElementsAndBadCreations) {
  SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  ASSERT_NE(values, nullptr);
  CComVariant text(u"value");
  LONG index = 0;
  ASSERT_EQ(SafeArrayPutElement(values, &index, &text), S_OK);
  VARIANT got;  // uninitialised on purpose: the element call initialises it
  // The fill makes vt 0xCCCC, which cannot pass for an empty VARIANT.
  std::memset(&got, 0xCC, sizeof got);
  ASSERT_EQ(SafeArrayGetElement(values, &index, &got), S_OK);
  EXPECT_EQ(got.vt, VT_BSTR);
  // Different pointers prove a separate string, so got needs its own VariantClear.
  EXPECT_NE(got.bstrVal, text.bstrVal);
  EXPECT_EQ(std::u16string(got.bstrVal), u"value");
  VariantClear(&got);
  EXPECT_EQ(SafeArrayDestroy(values), S_OK);

  EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
  // 0x7FFFFFFF elements of 4 bytes come to nearly 8 GiB.
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 0x7FFFFFFF), nullptr) << "beyond 2 GiB of data";
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, nullptr), nullptr);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  // A non-NULL marker, never dereferenced, shows that copying NULL writes NULL.
  SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(0x1);
  EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
  EXPECT_EQ(none, nullptr);
  SAFEARRAY* empty = SafeArrayCreateVector(VT_BSTR, 0, 0);
  ASSERT_NE(empty, nullptr);
  LONG upper = 0;
  EXPECT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
  // An empty vector ends one below its start: 0 + 0 - 1 = -1.
  EXPECT_EQ(upper, -1);
  EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
}

TEST(SafeArray, TwoDimensionsKeepTheirBoundsApart) {
  // A bound gives the element count first, then the lower bound: {3, 10} ends at 10 + 3 - 1 = 12.
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 10}};  // first dimension 1..2, second 10..12
  SAFEARRAY* grid = SafeArrayCreate(VT_I2, 2, bounds);
  ASSERT_NE(grid, nullptr);
  LONG lower = 0, upper = 0;
  SafeArrayGetLBound(grid, 1, &lower);
  SafeArrayGetUBound(grid, 1, &upper);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 2);
  SafeArrayGetLBound(grid, 2, &lower);
  SafeArrayGetUBound(grid, 2, &upper);
  EXPECT_EQ(lower, 10);
  EXPECT_EQ(upper, 12);
  // Indices run from the last dimension to the first.
  SHORT written = 0;
  for (LONG second = 10; second <= 12; ++second)
    for (LONG first = 1; first <= 2; ++first) {
      LONG indices[2] = {second, first};
      // The value encodes its position, so a mixed-up cell would show: first 2 and second 12 give
      // 212.
      SHORT value = static_cast<SHORT>(first * 100 + second);
      ASSERT_EQ(SafeArrayPutElement(grid, indices, &value), S_OK);
      ++written;
    }
  LONG indices[2] = {12, 2};
  SHORT value = 0;
  ASSERT_EQ(SafeArrayGetElement(grid, indices, &value), S_OK);
  EXPECT_EQ(value, 212);
  // In this order 2 is taken for the second dimension (10..12) and 12 for the first (1..2), both
  // out of range.
  LONG swapped[2] = {2, 12};
  EXPECT_EQ(SafeArrayGetElement(grid, swapped, &value), DISP_E_BADINDEX);
  EXPECT_EQ(written, 6);
  EXPECT_EQ(SafeArrayDestroy(grid), S_OK);
}

}  // namespace
