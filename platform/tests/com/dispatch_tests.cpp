// IDispatch of a dual interface over its dispatch table: a call by dispatch id converts the arguments and
// reaches the same member function as a call through the vtable; its type information comes from the
// registered library and agrees with the table.
#include "atl_fixture.h"

namespace dispatch_tests {
namespace {

using namespace atltest;

std::string DispatchText(BSTR text) { return kpl::Utf8FromUtf16(kpl::com::BstrView(text)); }

// Holds one calculator through two interfaces: calculator_ calls through the vtable, dispatch_ by
// dispatch id. Both reach the same object, so a test can change state through one and check it
// through the other.
class DispatchTest : public AtlServerTest {
 protected:
  void SetUp() override {
    AtlServerTest::SetUp();
    ASSERT_EQ(calculator_.CoCreateInstance(CLSID_Calculator), S_OK);
    // The assignment queries the object for IDispatch and leaves a null pointer when that fails,
    // hence the check that follows.
    dispatch_ = calculator_;
    ASSERT_NE(dispatch_, nullptr);
  }
  void TearDown() override {
    // Both references go before the base fixture tears down. Left to the member destructors, they
    // would be released only afterwards.
    dispatch_.Release();
    calculator_.Release();
    AtlServerTest::TearDown();
  }

  // Invoke with the arguments in declaration order (reversed here, as COM passes them).
  HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr,
               EXCEPINFO* exception = nullptr) {
    // DISPPARAMS holds the last argument first: {40, 2, &sum} is passed as {&sum, 2, 40}. An
    // argument index reported by Invoke counts in this reversed order, so 0 is the last declared
    // argument.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // A marker that is no valid index for the short argument lists used here. If it is still 99
    // after the call, Invoke reported no argument position.
    argumentError_ = 99;
    return dispatch_->Invoke(id, IID_NULL, 0, flags, &params, result, exception, &argumentError_);
  }
  static VARIANT Long(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
  }
  // The VARIANT only points at the target, so the target must outlive the call and really have the
  // given type.
  static VARIANT Ref(VARTYPE type, void* target) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | type;
    v.byref = target;
    return v;
  }
  // Reading the count does not raise it, so tests can call this between steps without disturbing
  // later expectations.
  LONG Calls() {
    LONG count = -1;
    EXPECT_EQ(calculator_->get_Calls(&count), S_OK);
    return count;
  }

  CComPtr<ICalculator> calculator_;
  CComQIPtr<IDispatch> dispatch_;
  UINT argumentError_ = 0;
};

TEST_F(DispatchTest, ByDispatchIdWithReferenceOutputsReachesTheSameCodeAsTheVtable) {
  LONG sum = 0;
  ASSERT_EQ(calculator_->Add(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
  EXPECT_EQ(Calls(), 1);

  // The lower-case name still finds Add, since the lookup ignores case.
  const char16_t* names[] = {u"add"};
  DISPID id = 0;
  ASSERT_EQ(dispatch_->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(names), 1, 0, &id), S_OK);
  EXPECT_EQ(id, 1);
  // Cleared so that the 42 below can only come from the call through Invoke.
  sum = 0;
  ASSERT_EQ(Call(id, DISPATCH_METHOD, {Long(40), Long(2), Ref(VT_I4, &sum)}), S_OK);
  EXPECT_EQ(sum, 42);
  EXPECT_EQ(Calls(), 2);  // the same object's code counted both calls

  // A value argument converts (text to number); an [out] text replaces the caller's; an in-out count is read
  // and written; a VT_INT reference stands for a 32-bit one.
  BSTR text = SysAllocString(u"old");
  INT counter = 41;
  // Copying this into the argument vector copies the plain VARIANT and shares its string, so code
  // stays the owner and must live through the call. The blanks around the digit do not stop the
  // conversion to 7.
  CComVariant code(u" 7 ");
  ASSERT_EQ(Call(2, DISPATCH_METHOD, {code, Ref(VT_BSTR, &text), Ref(VT_INT, &counter)}), S_OK);
  EXPECT_EQ(DispatchText(text), "code 7");
  EXPECT_EQ(counter, 42);
  // Frees the string the call put in place of "old"; an [out] text belongs to the caller.
  SysFreeString(text);
  EXPECT_EQ(Calls(), 3);

  // Properties: the result comes back in the result VARIANT; a put takes its value as a named argument.
  CComVariant result;
  // The put is built by hand because Call passes no named arguments. The long 3 is converted to
  // the property's own type, so the get returns a VT_R8 of 3.0.
  VARIANT scale = Long(3);
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS put{&scale, &putId, 1, 1};
  ASSERT_EQ(dispatch_->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_R8);
  EXPECT_EQ(result.dblVal, 3.0);
  DOUBLE direct = 0;
  ASSERT_EQ(calculator_->get_Scale(&direct), S_OK);
  EXPECT_EQ(direct, 3.0);
  // Both flags together are accepted for a property get. The result is 3 because only Add, Add and
  // Describe were counted; the put and the gets of Scale were not.
  ASSERT_EQ(Call(5, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 3);
}

TEST_F(DispatchTest, BadCallsAreRefusedBeforeTheFunctionRuns) {
  LONG sum = 0;
  SHORT shortValue = 0;
  // The cases copy the VARIANT without its string, so this object has to outlive the table.
  const CComVariant notNumber(u"x");
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    std::vector<VARIANT> args;
    HRESULT expected;
    UINT argumentError;
  };
  // Expected positions follow the reversed order: in {1, "x", &sum} the text is at index 1, and
  // the out argument is at index 0. Failures that concern no single argument leave the marker 99.
  const Case cases[] = {
      {"unknown id", 99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 99},
      {"method called as property put", 1, DISPATCH_PROPERTYPUT, {Long(1)}, DISP_E_MEMBERNOTFOUND, 99},
      {"too few arguments", 1, DISPATCH_METHOD, {Long(1), Ref(VT_I4, &sum)}, DISP_E_BADPARAMCOUNT, 99},
      {"out argument by value", 1, DISPATCH_METHOD, {Long(1), Long(2), Long(3)}, DISP_E_TYPEMISMATCH, 0},
      {"out argument of another type", 1, DISPATCH_METHOD, {Long(1), Long(2), Ref(VT_I2, &shortValue)},
       DISP_E_TYPEMISMATCH, 0},
      {"text that is no number", 1, DISPATCH_METHOD, {Long(1), notNumber, Ref(VT_I4, &sum)},
       DISP_E_TYPEMISMATCH, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.id, c.flags, c.args), c.expected) << c.what;
    EXPECT_EQ(argumentError_, c.argumentError) << c.what;
  }
  // No case got as far as the member function, or the count would have risen.
  EXPECT_EQ(Calls(), 0);

  // A named argument is refused for a method, even though the number of arguments is right; the
  // property put in the test above is where one is accepted.
  VARIANT one = Long(1);
  DISPID named = 0;
  DISPPARAMS withName{&one, &named, 1, 1};
  EXPECT_EQ(dispatch_->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &withName, nullptr, nullptr, nullptr),
            DISP_E_NONAMEDARGS);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The interface id parameter of Invoke is reserved and must be IID_NULL, so even the object's
  // own interface id is refused.
  EXPECT_EQ(dispatch_->Invoke(5, IID_ICalculator, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  // One unknown name fails the whole lookup, yet the array is still filled: the member keeps its
  // id and the name that was not found gets DISPID_UNKNOWN.
  const char16_t* names[] = {u"Add", u"a"};
  DISPID ids[2];
  EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(names), 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(DispatchTest, AFailingFunctionGivesAnExceptionWithItsResultAndErrorText) {
  EXCEPINFO exception{};
  // The failure is reported on two levels: Invoke returns DISP_E_EXCEPTION, and the function's own
  // HRESULT travels in scode.
  ASSERT_EQ(Call(4, DISPATCH_METHOD, {CComVariant(u"boom")}, nullptr, &exception), DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_INVALIDARG);
  EXPECT_EQ(DispatchText(exception.bstrDescription), "boom");
  EXPECT_EQ(DispatchText(exception.bstrSource), "Kpl.Calculator.1");
  // The caller owns the strings of an EXCEPINFO. SysFreeString accepts null, so the help file
  // needs no check.
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);
}

TEST_F(DispatchTest, TypeInformationComesFromTheRegisteredLibraryAndAgreesWithTheTable) {
  UINT count = 0;
  ASSERT_EQ(dispatch_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(dispatch_->GetTypeInfo(0, 0x409, &info), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  // Scale counts twice, once for its get and once for its put, next to Add, Describe, Fail and
  // Calls.
  EXPECT_EQ(attributes->cFuncs, 6);
  EXPECT_EQ(attributes->guid, IID_ICalculator);
  info->ReleaseTypeAttr(attributes);
  const char16_t* names[] = {u"Describe", u"counter"};
  MEMBERID ids[2];
  // The first name gives the method's id, the later ones give zero-based parameter positions.
  // Describe has id 2, and counter, its third parameter, also gives 2.
  ASSERT_EQ(info->GetIDsOfNames(const_cast<LPOLESTR*>(names), 2, ids), S_OK);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 2);

  std::string differences;
  EXPECT_TRUE(kpl::com::CheckDispatchTable(info, kpl::com::DispatchTableOf<ICalculator>::Get(), &differences))
      << differences;
  // A table that differs from the library is reported.
  CComPtr<ITypeLib> other;
  // Keeps the interface id but makes the second parameter of Add a text, adds Extra, and leaves
  // out Scale, Fail and Calls.
  ASSERT_EQ(kpl::com::LoadTypeLibFromText(
                "kpltypelib 1\n"
                "library L {7D2E0000-0000-4000-8000-0000000000AA} 1.0\n"
                "interface ICalculator {7D2E0000-0000-4000-8000-000000000002} dual\n"
                "  method 1 Add(in long a, in BSTR b, out long* sum)\n"
                "  method 2 Describe(in int code, out BSTR* text, inout long* counter)\n"
                "  method 7 Extra()\n"
                "end\n",
                &other),
            S_OK);
  CComPtr<ITypeInfo> otherInfo;
  ASSERT_EQ(other->GetTypeInfoOfGuid(IID_ICalculator, &otherInfo), S_OK);
  EXPECT_FALSE(kpl::com::CheckDispatchTable(otherInfo, kpl::com::DispatchTableOf<ICalculator>::Get(), &differences));
  // Differences found while walking the library's methods come first, then table entries the
  // library lacks. Parameters count from 1, and the types are VARTYPE numbers: 8 is VT_BSTR, 3 is
  // VT_I4. Scale appears once for each accessor.
  EXPECT_EQ(differences,
            "Add (1): parameter 2 is type 8, the table has 3\n"
            "Extra (7): not in the dispatch table\n"
            "Scale (3): not in the type information\n"
            "Scale (3): not in the type information\n"
            "Fail (4): not in the type information\n"
            "Calls (5): not in the type information\n");

  // Without the library registered there is no type information, but calls by dispatch id still work.
  ASSERT_EQ(UnRegisterTypeLib(LIBID_AtlTestLib, 1, 0, 0x409, SYS_WIN32), S_OK);
  // The pointer must be empty before its address is passed as an output, or the old reference
  // would be lost.
  info.Release();
  EXPECT_EQ(dispatch_->GetTypeInfo(0, 0x409, &info), TYPE_E_LIBNOTREGISTERED);
  LONG sum = 0;
  // Already in passing order, with the output first, since this goes to Invoke without the
  // reversal in Call.
  VARIANT args[3] = {Ref(VT_I4, &sum), Long(1), Long(1)};
  DISPPARAMS params{args, nullptr, 3, 0};
  EXPECT_EQ(dispatch_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(sum, 2);
}

}  // namespace
}  // namespace dispatch_tests
