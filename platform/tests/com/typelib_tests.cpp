// Type libraries: reading the text, what the type information answers, and registration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kpl/com.h"
#include "kpl/com/typelib.h"
#include "kpl/kpltest.h"

namespace {

// The tests depend on the order and counts in this text: six types numbered from 0 (Limits, ICalc,
// ICalc2, DCalcEvents, IPlain, Calc), five functions in ICalc and two in ICalc2. Adding or moving
// an entry changes the expected indices and vtable slots below. IPlain is neither dual nor a
// dispinterface, so that registration has something to leave out.
constexpr char kLibrary[] = R"(# A library for the tests
kpltypelib 1
library CalcLib {A0000000-0000-0000-0000-000000000001} 1.2 lcid 0x409 helpstring "Calc 1.2 Type Library" helpfile "calc.chm"
importlib "stdole2.tlb"
record Limits
  field long Low
  field long High
end
interface ICalc {A0000000-0000-0000-0000-000000000002} dual helpstring "ICalc Interface"
  method 1 Add(in long a, in long b, out long* sum) helpstring "method Add"
  method 2 Describe(in int code, out BSTR* text, inout int* counter)
  propget 3 Scale(retval double* value) helpstring "property Scale"
  propput 3 Scale(in double value)
  method 4 Keys(in SAFEARRAY(long) keys, out SAFEARRAY(BSTR)* names)
end
interface ICalc2 {A0000000-0000-0000-0000-000000000003} dual base ICalc
  method 10 Reset()
  method 11 Child(out ICalc** child, in IUnknown* owner, in Limits* limits)
end
dispinterface DCalcEvents {A0000000-0000-0000-0000-000000000004} helpstring "events"
  method 1 Changed(in long value, in BSTR why)
end
interface IPlain {A0000000-0000-0000-0000-000000000005}
  method 1 Poke(in VARIANT_BOOL on)
end
coclass Calc {A0000000-0000-0000-0000-000000000006} helpstring "Calc Class"
  implements ICalc2 default
  implements DCalcEvents default source
end
)";

// These ids must match the ones written in kLibrary. IPlain, ending in 05, has no constant because
// just its registry key is checked.
constexpr GUID kLibId = kpl::com::GuidLiteral("{A0000000-0000-0000-0000-000000000001}");
constexpr GUID kCalcId = kpl::com::GuidLiteral("{A0000000-0000-0000-0000-000000000002}");
constexpr GUID kCalc2Id = kpl::com::GuidLiteral("{A0000000-0000-0000-0000-000000000003}");
constexpr GUID kEventsId = kpl::com::GuidLiteral("{A0000000-0000-0000-0000-000000000004}");
constexpr GUID kCoclassId = kpl::com::GuidLiteral("{A0000000-0000-0000-0000-000000000006}");

// Takes ownership of the BSTR and frees it, so a text passed here must not be used again. Some
// callers drop the result and use it just to free. A NULL text gives "", which the failing path
// queries below compare against.
std::string TypelibText(BSTR text) {
  std::string result = kpl::Utf8FromUtf16(kpl::com::BstrView(text));
  SysFreeString(text);
  return result;
}

// Gives each test an empty in-memory registry, a cleared journal and a library parsed afresh from
// kLibrary. The registry is reset again afterwards, so no registration reaches the next test.
class TypeLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::clearJournal();
    ASSERT_EQ(kpl::com::LoadTypeLibFromText(kLibrary, &library_), S_OK);
  }
  void TearDown() override { kpl::test::useInMemoryRegistry(); }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // lookup the result is NULL and the test goes on.
  CComPtr<ITypeInfo> Info(REFGUID guid) {
    CComPtr<ITypeInfo> info;
    EXPECT_EQ(library_->GetTypeInfoOfGuid(guid, &info), S_OK);
    return info;
  }

  // The automation types of a function's parameters, as text ("3 16387").
  static std::string ParamTypes(ITypeInfo* info, UINT index) {
    FUNCDESC* d = nullptr;
    // "?" matches no expected list, so a failed lookup shows up in the caller's comparison.
    if (FAILED(info->GetFuncDesc(index, &d))) return "?";
    std::string text;
    for (SHORT p = 0; p < d->cParams; ++p) {
      if (p > 0) text += " ";
      // The number combines the base type with flags: a long is 3 (VT_I4), and a reference to one
      // adds VT_BYREF, 16384, giving 16387.
      text += std::to_string(kpl::com::VariantTypeOf(info, d->lprgelemdescParam[p].tdesc));
    }
    // The description belongs to the type info and goes back to the one that gave it, after the
    // last use of its parameters.
    info->ReleaseFuncDesc(d);
    return text;
  }

  CComPtr<ITypeLib> library_;
};

TEST_F(TypeLibTest, LibraryAndTypesDescribeThemselves) {
  TLIBATTR* lib = nullptr;
  ASSERT_EQ(library_->GetLibAttr(&lib), S_OK);
  EXPECT_EQ(lib->guid, kLibId);
  EXPECT_EQ(lib->lcid, 0x409u);
  EXPECT_EQ(lib->wMajorVerNum, 1);
  EXPECT_EQ(lib->wMinorVerNum, 2);
  library_->ReleaseTLibAttr(lib);
  BSTR name = nullptr, doc = nullptr, file = nullptr;
  // Index -1 asks about the library itself instead of one of its types; the NULL argument skips
  // the help context.
  ASSERT_EQ(library_->GetDocumentation(-1, &name, &doc, nullptr, &file), S_OK);
  EXPECT_EQ(TypelibText(name), "CalcLib");
  EXPECT_EQ(TypelibText(doc), "Calc 1.2 Type Library");
  EXPECT_EQ(TypelibText(file), "calc.chm");
  // The record, the plain interface and the coclass count as well as the automation interfaces.
  EXPECT_EQ(library_->GetTypeInfoCount(), 6u);

  struct Expect {
    GUID guid;
    TYPEKIND kind;
    WORD functions;
    WORD implemented;
    WORD flags;
    // Counted in slots and multiplied by the pointer size below, so the table does not depend on
    // it.
    WORD vtableSlots;
  };
  // A dual interface starts with the seven slots of IDispatch: ICalc has 7 + 5 = 12, and ICalc2,
  // built on it, 12 + 2 = 14. The dispinterface has the seven alone and the coclass none. The
  // function counts leave out inherited members, and the implemented count is 1 for ICalc2's base
  // and 2 for the coclass's two implements lines.
  const Expect expected[] = {
      {kCalcId, TKIND_INTERFACE, 5, 0, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, 12},
      {kCalc2Id, TKIND_INTERFACE, 2, 1, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, 14},
      {kEventsId, TKIND_DISPATCH, 1, 0, TYPEFLAG_FDISPATCHABLE, 7},
      {kCoclassId, TKIND_COCLASS, 0, 2, TYPEFLAG_FCANCREATE, 0},
  };
  for (const Expect& e : expected) {
    CComPtr<ITypeInfo> info = Info(e.guid);
    ASSERT_NE(info, nullptr);
    TYPEATTR* a = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&a), S_OK);
    EXPECT_EQ(a->typekind, e.kind);
    EXPECT_EQ(a->cFuncs, e.functions);
    EXPECT_EQ(a->cImplTypes, e.implemented);
    EXPECT_EQ(a->wTypeFlags, e.flags);
    EXPECT_EQ(a->cbSizeVft, e.vtableSlots * sizeof(void*));
    info->ReleaseTypeAttr(a);
  }
  CComPtr<ITypeInfo> missing;
  EXPECT_EQ(library_->GetTypeInfoOfGuid(kpl::com::GuidLiteral("{A0000000-0000-0000-0000-0000000000FF}"), &missing),
            TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeLibTest, FunctionsCarryIdsKindsParametersAndSlots) {
  CComPtr<ITypeInfo> calc = Info(kCalcId);
  struct Expect {
    MEMBERID id;
    INVOKEKIND kind;
    SHORT params;
    int slot;
    std::string types;
  };
  // Reading and writing Scale share dispatch id 3 but take separate slots, 9 and 10. In the type
  // lists 22 is VT_INT, 16392 is a BSTR by reference (8 + 16384), 8195 an array of long (8192 +
  // 3), and 24584 an array of BSTR by reference (8192 + 16384 + 8).
  const Expect expected[] = {
      {1, INVOKE_FUNC, 3, 7, "3 3 16387"},
      {2, INVOKE_FUNC, 3, 8, "22 16392 16406"},
      {3, INVOKE_PROPERTYGET, 1, 9, "16389"},
      {3, INVOKE_PROPERTYPUT, 1, 10, "5"},
      {4, INVOKE_FUNC, 2, 11, "8195 24584"},
  };
  for (UINT i = 0; i < std::size(expected); ++i) {
    FUNCDESC* d = nullptr;
    ASSERT_EQ(calc->GetFuncDesc(i, &d), S_OK);
    EXPECT_EQ(d->memid, expected[i].id);
    EXPECT_EQ(d->invkind, expected[i].kind);
    EXPECT_EQ(d->funckind, FUNC_PUREVIRTUAL);
    EXPECT_EQ(d->cParams, expected[i].params);
    // oVft is a byte offset: with 8-byte pointers slot 7, the first after IDispatch, lies at 56.
    EXPECT_EQ(d->oVft, static_cast<SHORT>(expected[i].slot * sizeof(void*)));
    // The function itself returns an HRESULT even for a property; the value travels as a
    // parameter.
    EXPECT_EQ(d->elemdescFunc.tdesc.vt, VT_HRESULT);
    calc->ReleaseFuncDesc(d);
    EXPECT_EQ(ParamTypes(calc, i), expected[i].types) << i;
  }
  FUNCDESC* d = nullptr;
  ASSERT_EQ(calc->GetFuncDesc(1, &d), S_OK);
  // Describe has one parameter of each direction; inout is stored as both flags together.
  EXPECT_EQ(d->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  EXPECT_EQ(d->lprgelemdescParam[1].paramdesc.wParamFlags, PARAMFLAG_FOUT);
  EXPECT_EQ(d->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
  calc->ReleaseFuncDesc(d);
  ASSERT_EQ(calc->GetFuncDesc(2, &d), S_OK);
  // The text says just retval, and the out flag is added to it.
  EXPECT_EQ(d->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  calc->ReleaseFuncDesc(d);
  // The five functions have indices 0 to 4, so 5 is the first one out of range.
  EXPECT_EQ(calc->GetFuncDesc(5, &d), TYPE_E_ELEMENTNOTFOUND);

  // Interfaces of the library are interface values (a dual one IDispatch); a record is not carried.
  CComPtr<ITypeInfo> calc2 = Info(kCalc2Id);
  // ICalc** gives VT_DISPATCH by reference (9 + 16384 = 16393), IUnknown* gives VT_UNKNOWN (13),
  // and the record pointer gives 0, VT_EMPTY.
  EXPECT_EQ(ParamTypes(calc2, 1), "16393 13 0");
  ASSERT_EQ(calc2->GetFuncDesc(0, &d), S_OK);
  EXPECT_EQ(d->oVft, static_cast<SHORT>(12 * sizeof(void*)));  // after ICalc's five
  calc2->ReleaseFuncDesc(d);

  CComPtr<ITypeInfo> events = Info(kEventsId);
  ASSERT_EQ(events->GetFuncDesc(0, &d), S_OK);
  // Members of a dispinterface are reached through Invoke, so they have no vtable offset and no
  // HRESULT of their own.
  EXPECT_EQ(d->funckind, FUNC_DISPATCH);
  EXPECT_EQ(d->elemdescFunc.tdesc.vt, VT_VOID);
  EXPECT_EQ(d->oVft, 0);
  events->ReleaseFuncDesc(d);
  EXPECT_EQ(ParamTypes(events, 0), "3 8");
}

TEST_F(TypeLibTest, NamesAndIdsAndDocumentation) {
  CComPtr<ITypeInfo> calc2 = Info(kCalc2Id);
  // Members of the base interface are found through the derived one; names ignore case.
  const char16_t* names[] = {u"describe", u"COUNTER", u"text", u"nosuch"};
  MEMBERID ids[4];
  // The first name is the member and the rest are its parameters, answered by position from 0:
  // code is 0, text 1, counter 2. The ids follow the order asked, so COUNTER gives 2 before text
  // gives 1.
  EXPECT_EQ(calc2->GetIDsOfNames(const_cast<LPOLESTR*>(names), 3, ids), S_OK);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(ids[2], 1);
  // One unknown name fails the whole call, and its own slot is marked with MEMBERID_NIL.
  EXPECT_EQ(calc2->GetIDsOfNames(const_cast<LPOLESTR*>(names), 4, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[3], MEMBERID_NIL);
  const char16_t* unknown[] = {u"Nothing"};
  EXPECT_EQ(calc2->GetIDsOfNames(const_cast<LPOLESTR*>(unknown), 1, ids), DISP_E_UNKNOWNNAME);

  BSTR got[4] = {};
  UINT count = 0;
  // The member's name comes first, then its parameters in order: 1 + 3 = 4 names for Add, again
  // found through the derived interface.
  ASSERT_EQ(calc2->GetNames(1, got, 4, &count), S_OK);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(TypelibText(got[0]), "Add");
  EXPECT_EQ(TypelibText(got[1]), "a");
  EXPECT_EQ(TypelibText(got[2]), "b");
  EXPECT_EQ(TypelibText(got[3]), "sum");
  // A smaller buffer is filled as far as it goes and the call still succeeds; count tells how many
  // strings the caller has to free.
  ASSERT_EQ(calc2->GetNames(1, got, 2, &count), S_OK);
  EXPECT_EQ(count, 2u);
  // Called to free the two strings; their text was checked above.
  TypelibText(got[0]);
  TypelibText(got[1]);

  BSTR name = nullptr, doc = nullptr;
  // Id 3 belongs to both the getter and the setter of Scale. The help text is the getter's, as the
  // setter has none.
  ASSERT_EQ(calc2->GetDocumentation(3, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(TypelibText(name), "Scale");
  EXPECT_EQ(TypelibText(doc), "property Scale");
  // MEMBERID_NIL asks for the documentation of the type itself. The earlier strings are already
  // freed, so name and doc can be filled again.
  ASSERT_EQ(Info(kCalcId)->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(TypelibText(name), "ICalc");
  EXPECT_EQ(TypelibText(doc), "ICalc Interface");
  EXPECT_EQ(calc2->GetDocumentation(99, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

  // The coclass lists what it implements, with flags.
  CComPtr<ITypeInfo> coclass = Info(kCoclassId);
  HREFTYPE reference = 0;
  INT flags = 0;
  // Index 1 is the coclass's second implements line, the event interface.
  ASSERT_EQ(coclass->GetRefTypeOfImplType(1, &reference), S_OK);
  ASSERT_EQ(coclass->GetImplTypeFlags(1, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  CComPtr<ITypeInfo> source;
  // The reference number is resolved by the same type info that gave it out.
  ASSERT_EQ(coclass->GetRefTypeInfo(reference, &source), S_OK);
  TYPEATTR* a = nullptr;
  ASSERT_EQ(source->GetTypeAttr(&a), S_OK);
  EXPECT_EQ(a->guid, kEventsId);
  source->ReleaseTypeAttr(a);
  CComPtr<ITypeLib> containing;
  UINT index = 99;
  ASSERT_EQ(source->GetContainingTypeLib(&containing, &index), S_OK);
  // The way back from a type ends at the very library object it came from, not at a second load.
  EXPECT_EQ(containing, library_);
  // Counted from 0 in the order of the text, records included: Limits 0, ICalc 1, ICalc2 2,
  // DCalcEvents 3.
  EXPECT_EQ(index, 3u);
}

TEST_F(TypeLibTest, MalformedTextsAreRefusedWithTheirLine) {
  const std::string head = "kpltypelib 1\nlibrary L {A0000000-0000-0000-0000-000000000001} 1.0\n";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"library L {A0000000-0000-0000-0000-000000000001} 1.0\n", "line 1: the text starts with \"kpltypelib 1\""},
      {"kpltypelib 2\n", "line 1: only format 1 is known"},
      {"kpltypelib 1\n", "line 2: no library line"},
      {"kpltypelib 1\nlibrary L {nonsense} 1.0\n", "line 2: a GUID in braces is expected"},
      {"kpltypelib 1\nlibrary L {A0000000-0000-0000-0000-000000000001} 1\n",
       "line 2: the version major.minor is expected"},
      {head + "interface I {A0000000-0000-0000-0000-000000000002}\n", "line 4: \"end\" is missing"},
      {head + "interface I {A0000000-0000-0000-0000-000000000002}\n method 1 F(in long a\nend\n",
       "line 4: ',' or ')' is expected"},
      {head + "interface I {A0000000-0000-0000-0000-000000000002}\n method 1 F(out long a)\nend\n",
       "line 4: an out parameter is a reference ('*')"},
      {head + "interface I {A0000000-0000-0000-0000-000000000002}\n method 1 F(in Nothing a)\nend\n",
       "line 4: unknown type 'Nothing'"},
      {head + "interface I {A0000000-0000-0000-0000-000000000002}\n method 1 F()\n method 1 G()\nend\n",
       "line 5: the dispatch id is used twice"},
      {head + "interface I {A0000000-0000-0000-0000-000000000002}\n method 1 F(retval long* a, in long b)\nend\n",
       "line 4: only the last parameter can be the result"},
      {head + "interface I {A0000000-0000-0000-0000-000000000002}\nend\n"
              "interface J {A0000000-0000-0000-0000-000000000002}\nend\n",
       "line 5: the GUID is used twice"},
      {head + "coclass C {A0000000-0000-0000-0000-000000000002}\n implements Missing\nend\n",
       "line 4: 'Missing' is no interface of the library"},
      {head + "interface I {A0000000-0000-0000-0000-000000000002} helpstring \"open\n",
       "line 3: text without closing quote"},
      {head + "interface I {A0000000-0000-0000-0000-000000000002} helpstring \"\\q\"\n", "line 3: unknown escape \\q"},
      {head + "interface I {A0000000-0000-0000-0000-000000000002}\n method 1 F(in long*** a)\nend\n",
       "line 4: too many references"},
      {head + "end\n", "line 3: \"end\" without a block"},
      {head + "interface I {A0000000-0000-0000-0000-000000000002}\n method 99999999999 F()\nend\n",
       "line 4: '99999999999' is out of range for a dispatch id"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(kpl::com::CheckTypeLibText(c.text, &error), TYPE_E_INVDATAREAD) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  CComPtr<ITypeLib> none;
  // Loading applies the same checks as CheckTypeLibText and leaves the pointer NULL on failure.
  EXPECT_EQ(kpl::com::LoadTypeLibFromText("kpltypelib 1\n", &none), TYPE_E_INVDATAREAD);
  EXPECT_EQ(none, nullptr);
}

// Adds a temporary file root to the library fixture and puts kLibrary there as a file, so that
// registered paths can really be loaded.
class TypeLibRegistration : public TypeLibTest {
 protected:
  void SetUp() override {
    TypeLibTest::SetUp();
    ASSERT_FALSE(root_.path().empty());
    // Drive C: is the folder "C" below the root, so C:\Libs\calc.tlb is found at C/Libs/calc.tlb
    // inside it.
    std::filesystem::create_directories(std::filesystem::path(root_.path()) / "C" / "Libs");
    // The unnamed stream is closed at the end of this statement, so the file is complete before a
    // test reads it.
    std::ofstream(std::filesystem::path(root_.path()) / "C" / "Libs" / "calc.tlb") << kLibrary;
  }
  kpl::test::ScopedFileRoot root_;
};

TEST_F(TypeLibRegistration, RegisterWritesTheLibraryAndAutomationInterfacesAndUnregisterRemovesThem) {
  // library_ was parsed from memory; the path and help folder given here are simply what gets
  // recorded.
  ASSERT_EQ(RegisterTypeLib(library_, u"C:\\Libs\\calc.tlb", u"C:\\Libs"), S_OK);
  // The whole subtree is compared, so a key or value too many fails as well as a missing one. The
  // library goes under "0", the neutral locale, although its own lcid is 0x409.
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"TypeLib"),
            "HKEY_CLASSES_ROOT\\TypeLib\n"
            "HKEY_CLASSES_ROOT\\TypeLib\\{A0000000-0000-0000-0000-000000000001}\n"
            "HKEY_CLASSES_ROOT\\TypeLib\\{A0000000-0000-0000-0000-000000000001}\\1.2\n"
            "  @ = REG_SZ \"Calc 1.2 Type Library\"\n"
            "HKEY_CLASSES_ROOT\\TypeLib\\{A0000000-0000-0000-0000-000000000001}\\1.2\\0\n"
            "HKEY_CLASSES_ROOT\\TypeLib\\{A0000000-0000-0000-0000-000000000001}\\1.2\\0\\win32\n"
            "  @ = REG_SZ \"C:\\\\Libs\\\\calc.tlb\"\n"
            "HKEY_CLASSES_ROOT\\TypeLib\\{A0000000-0000-0000-0000-000000000001}\\1.2\\FLAGS\n"
            "  @ = REG_SZ \"0\"\n"
            "HKEY_CLASSES_ROOT\\TypeLib\\{A0000000-0000-0000-0000-000000000001}\\1.2\\HELPDIR\n"
            "  @ = REG_SZ \"C:\\\\Libs\"\n");
  // An automation interface gets its name, a proxy class under two keys, and a link back to the
  // library with its version.
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"Interface\\{A0000000-0000-0000-0000-000000000004}"),
            "HKEY_CLASSES_ROOT\\Interface\\{A0000000-0000-0000-0000-000000000004}\n"
            "  @ = REG_SZ \"DCalcEvents\"\n"
            "HKEY_CLASSES_ROOT\\Interface\\{A0000000-0000-0000-0000-000000000004}\\ProxyStubClsid\n"
            "  @ = REG_SZ \"{00020420-0000-0000-C000-000000000046}\"\n"
            "HKEY_CLASSES_ROOT\\Interface\\{A0000000-0000-0000-0000-000000000004}\\ProxyStubClsid32\n"
            "  @ = REG_SZ \"{00020420-0000-0000-C000-000000000046}\"\n"
            "HKEY_CLASSES_ROOT\\Interface\\{A0000000-0000-0000-0000-000000000004}\\TypeLib\n"
            "  @ = REG_SZ \"{A0000000-0000-0000-0000-000000000001}\"\n"
            "  \"Version\" = REG_SZ \"1.2\"\n");
  // The dual interfaces are there, the plain one is not.
  EXPECT_NE(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"Interface\\{A0000000-0000-0000-0000-000000000002}"), "");
  EXPECT_NE(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"Interface\\{A0000000-0000-0000-0000-000000000003}"), "");
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"Interface\\{A0000000-0000-0000-0000-000000000005}"), "");

  ASSERT_EQ(UnRegisterTypeLib(kLibId, 1, 2, 0x409, SYS_WIN32), S_OK);
  // The library's and interfaces' own keys are gone, while the two shared parent keys stay behind,
  // empty. Asking with 0x409 was enough to remove the entry stored under "0".
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT\n"
                                                        "HKEY_CLASSES_ROOT\\Interface\n"
                                                        "HKEY_CLASSES_ROOT\\TypeLib\n");
  // Nothing is registered any more, so a repeated removal is reported as an error.
  EXPECT_EQ(UnRegisterTypeLib(kLibId, 1, 2, 0x409, SYS_WIN32), TYPE_E_REGISTRYACCESS);
}

TEST_F(TypeLibRegistration, LoadRegTypeLibFindsTheVersionAndLocale) {
  // The help folder is optional; here none is given.
  ASSERT_EQ(RegisterTypeLib(library_, u"C:\\Libs\\calc.tlb", nullptr), S_OK);
  // A second locale of the same version, registered by hand, for its own language.
  ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, u"TypeLib\\{A0000000-0000-0000-0000-000000000001}\\1.2\\7\\win32",
                         REG_SZ, u"C:\\Libs\\german.tlb", 0),
            ERROR_SUCCESS);
  struct Case {
    WORD major, minor;
    LCID lcid;
    HRESULT expected;
    const char* path;
  };
  // The primary language is the low ten bits of the locale: 0x807 gives 7 and finds the German
  // entry, while 0x409 gives 9, has no entry, and falls back to "0". A request for minor version 0
  // is served by 1.2, but 1.3 asks for more than is registered, and 2.0 is another major version.
  const Case cases[] = {
      {1, 2, 0x409, S_OK, "C:\\Libs\\calc.tlb"},    // the neutral entry serves every locale
      {1, 0, 0, S_OK, "C:\\Libs\\calc.tlb"},        // a higher minor version serves a lower one
      {1, 2, 0x807, S_OK, "C:\\Libs\\german.tlb"},  // the primary language's entry comes first
      {1, 2, 7, S_OK, "C:\\Libs\\german.tlb"},
      {1, 3, 0x409, TYPE_E_LIBNOTREGISTERED, ""},
      {2, 0, 0x409, TYPE_E_LIBNOTREGISTERED, ""},
  };
  for (const Case& c : cases) {
    // Starts NULL in each round: the string of the round before is freed, and a failing row must
    // compare as "".
    BSTR path = nullptr;
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibId, c.major, c.minor, c.lcid, &path), c.expected)
        << c.major << "." << c.minor << " " << c.lcid;
    EXPECT_EQ(TypelibText(path), c.path);
  }
  CComPtr<ITypeLib> loaded;
  ASSERT_EQ(LoadRegTypeLib(kLibId, 1, 0, 0x409, &loaded), S_OK);
  EXPECT_EQ(loaded->GetTypeInfoCount(), 6u);
  // Empties the pointer before the next load. That one asks for 0x407, whose primary language 7
  // leads to german.tlb.
  loaded.Release();
  // The registered file does not exist.
  EXPECT_EQ(LoadRegTypeLib(kLibId, 1, 0, 0x407, &loaded), TYPE_E_CANTLOADLIBRARY);
  // Unregistering one locale keeps the version for the other.
  ASSERT_EQ(UnRegisterTypeLib(kLibId, 1, 2, 0x409, SYS_WIN32), S_OK);
  // The German entry still exists, but it does not stand in for another language.
  EXPECT_EQ(LoadRegTypeLib(kLibId, 1, 0, 0x409, &loaded), TYPE_E_LIBNOTREGISTERED);
  // The interface keys are shared by all locales of the library, so they stay while one of them is
  // still registered.
  EXPECT_NE(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"Interface\\{A0000000-0000-0000-0000-000000000002}"), "");
  // With the last locale go the interface keys and the library's key, as the two empty dumps show.
  ASSERT_EQ(UnRegisterTypeLib(kLibId, 1, 2, 7, SYS_WIN32), S_OK);
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"Interface\\{A0000000-0000-0000-0000-000000000002}"), "");
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, u"TypeLib\\{A0000000-0000-0000-0000-000000000001}"), "");
}

TEST_F(TypeLibRegistration, LoadTypeLibReadsFilesAndRefusesWhatIsNotThere) {
  CComPtr<ITypeLib> loaded;
  ASSERT_EQ(LoadTypeLib(u"C:\\Libs\\calc.tlb", &loaded), S_OK);
  EXPECT_EQ(loaded->GetTypeInfoCount(), 6u);
  loaded.Release();
  // A file that cannot be found and a file that cannot be parsed give different codes; compare
  // bad.tlb below.
  EXPECT_EQ(LoadTypeLib(u"C:\\Libs\\missing.tlb", &loaded), TYPE_E_CANTLOADLIBRARY);
  // The first line is valid and the second is not, so the refusal comes from the content and not
  // from the header.
  std::ofstream(std::filesystem::path(root_.path()) / "C" / "Libs" / "bad.tlb") << "kpltypelib 1\nnonsense\n";
  EXPECT_EQ(LoadTypeLib(u"C:\\Libs\\bad.tlb", &loaded), TYPE_E_INVDATAREAD);
  // back() on an empty journal would be undefined, hence ASSERT. SetUp cleared the journal, so the
  // entry stems from this test.
  ASSERT_FALSE(kpl::test::journal().empty());
  EXPECT_EQ(kpl::test::journal().back().category, "typelib");
}

}  // namespace

namespace {

// Every caller of a registered library shares one load of it; a registration naming another file is loaded
// from that file.
TEST_F(TypeLibRegistration, LoadRegTypeLibSharesOneLoadOfTheRegisteredFile) {
  ASSERT_EQ(RegisterTypeLib(library_, u"C:\\Libs\\calc.tlb", nullptr), S_OK);
  CComPtr<ITypeLib> first, second, third;
  ASSERT_EQ(LoadRegTypeLib(kLibId, 1, 2, 0x409, &first), S_OK);
  ASSERT_EQ(LoadRegTypeLib(kLibId, 1, 2, 0x409, &second), S_OK);
  // Equal pointers show that the second call answered with the library already loaded.
  EXPECT_EQ(first.p, second.p);

  // The content is the same under a new name, so the registered path is the one thing that differs
  // for the next load.
  std::filesystem::copy_file(std::filesystem::path(root_.path()) / "C" / "Libs" / "calc.tlb",
                             std::filesystem::path(root_.path()) / "C" / "Libs" / "moved.tlb");
  // Registering the same id and version again replaces the recorded path.
  ASSERT_EQ(RegisterTypeLib(library_, u"C:\\Libs\\moved.tlb", nullptr), S_OK);
  ASSERT_EQ(LoadRegTypeLib(kLibId, 1, 2, 0x409, &third), S_OK);
  // first is still held, so its address cannot have been reused and different pointers really mean
  // two loads.
  EXPECT_NE(third.p, first.p);
  EXPECT_EQ(third->GetTypeInfoCount(), 6u);
  BSTR path = nullptr;
  ASSERT_EQ(QueryPathOfRegTypeLib(kLibId, 1, 2, 0x409, &path), S_OK);
  EXPECT_EQ(TypelibText(path), "C:\\Libs\\moved.tlb");

  // Once unregistered, the library kept for it is not answered.
  ASSERT_EQ(UnRegisterTypeLib(kLibId, 1, 2, 0x409, SYS_WIN32), S_OK);
  // first, second and third still hold their libraries here, so live objects alone do not keep a
  // registration answering.
  CComPtr<ITypeLib> gone;
  EXPECT_EQ(LoadRegTypeLib(kLibId, 1, 2, 0x409, &gone), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(gone.p, nullptr);
}

}  // namespace
