/*
 * Checks two families of COM smart pointers, CComPtr with CComQIPtr and the _com_ptr_t typedefs,
 * by following the reference count of a test counter and the number of live server objects. The
 * first family is tested for who holds a reference after copy, move, attach and detach; the second
 * for creation by class id or ProgID and for throwing _com_error when NULL is used. The last test
 * covers GUID literals and their text form.
 */
#include "comtest.h"

namespace smartptr_tests {
namespace {

using namespace comtest;

_COM_SMARTPTR_TYPEDEF(ICounter, KPL_UUIDOF(ICounter));
_COM_SMARTPTR_TYPEDEF(IDispatch, IID_IDispatch);

TEST(CComPtr, HoldsOneReferenceAndQueriesOnAssignment) {
  auto* counter = new Counter;  // one reference, owned by `owner`
  CComPtr<ICounter> owner;
  // Attach takes over the reference from new without adding one, so the count stays 1.
  owner.Attach(counter);
  {
    CComPtr<ICounter> copy = owner;
    EXPECT_EQ(counter->references(), 2u);
    // A move hands the reference over: copy becomes NULL and the count stays 2.
    CComPtr<ICounter> moved = std::move(copy);
    EXPECT_EQ(copy.p, nullptr);
    EXPECT_EQ(counter->references(), 2u);
    CComQIPtr<ISupportErrorInfo> support(owner);
    ASSERT_NE(support.p, nullptr);
    EXPECT_EQ(counter->references(), 3u);
    CComQIPtr<IDispatch> none(owner);  // the counter has no IDispatch
    EXPECT_EQ(none.p, nullptr);
    EXPECT_TRUE(owner.IsEqualObject(support));
    ISupportErrorInfo* raw = nullptr;
    EXPECT_EQ(owner.QueryInterface(&raw), S_OK);
    raw->Release();
  }
  // moved and support gave up their references at the end of the block: 3 - 2 = 1.
  EXPECT_EQ(counter->references(), 1u);

  // operator& releases what was held: an [out] argument cannot leak it.
  CComPtr<ICounter> reused = owner;
  EXPECT_EQ(counter->references(), 2u);
  ICounter** slot = &reused;
  EXPECT_EQ(*slot, nullptr);
  EXPECT_EQ(counter->references(), 1u);

  ICounter* handed = nullptr;
  owner.CopyTo(&handed);
  EXPECT_EQ(counter->references(), 2u);
  handed->Release();
  ICounter* detached = owner.Detach();
  EXPECT_EQ(owner.p, nullptr);
  // Detach gave the reference to the caller without releasing it, so this call drops the last one
  // and owner's destructor does nothing.
  EXPECT_EQ(detached->Release(), 0u);
}

class ComPtrT : public ComTest {};

TEST_F(ComPtrT, CreatesThrowsOnNullUseAndQueriesOtherInterfaces) {
  ICounterPtr counter;
  ASSERT_EQ(counter.CreateInstance(kCounterClass), S_OK);
  LONG total = 0;
  EXPECT_EQ(counter->Add(3, &total), S_OK);
  EXPECT_EQ(total, 3);
  ICounterPtr byProgId;
  EXPECT_EQ(byProgId.CreateInstance(u"Kpl.Counter.1"), S_OK);
  // A failed creation also lets go of the counter held before, which the object count at the end
  // relies on.
  EXPECT_EQ(byProgId.CreateInstance(u"Kpl.Nothing"), CO_E_CLASSSTRING);
  EXPECT_FALSE(byProgId);

  // Another interface type is queried for this one; E_NOINTERFACE leaves it NULL without throwing.
  IUnknown* unknown = counter;
  ICounterPtr fromUnknown(unknown);
  EXPECT_EQ(fromUnknown.GetInterfacePtr(), counter.GetInterfacePtr());
  IDispatchPtr noDispatch(counter);
  EXPECT_FALSE(noDispatch);

  ICounterPtr empty;
  try {
    // The throw comes from operator->, before Add could be reached.
    empty->Add(1, &total);
    ADD_FAILURE() << "a NULL pointer was used";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
  }
  EXPECT_THROW(empty.Release(), _com_error);

  // Creating through the constructor throws what creation answers.
  const CLSID unknownClass = kpl::com::GuidLiteral("{00000000-1111-2222-3333-444444444444}");
  try {
    ICounterPtr never(unknownClass);
    ADD_FAILURE() << "an unregistered class was created";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), REGDB_E_CLASSNOTREG);
  }
  ICounterPtr created(kCounterClass);
  EXPECT_TRUE(created);
  created = nullptr;
  // fromUnknown shares the first counter's object; byProgId and created are NULL by now.
  EXPECT_EQ(server().objects, 1) << "only the first counter is still held";
}

TEST(Identifiers, LiteralsAndInterfaceTypes) {
  static_assert(KPL_UUIDOF(IUnknown).Data4[0] == 0xC0);
  // const and the reference are stripped before the id is looked up.
  static_assert(KPL_UUIDOF(const IDispatch&).Data1 == 0x00020400);
  constexpr GUID unbraced = kpl::com::GuidLiteral("1cf2b120-547d-101b-8e65-08002b2bd119");
  EXPECT_TRUE(unbraced == IID_IErrorInfo);
  // Text output uses braces and capitals, while literals may also be lower case without braces.
  EXPECT_EQ(kpl::text::GuidToText(IID_ISupportErrorInfo), u"{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  EXPECT_EQ(kpl::text::GuidToText(IID_ICreateErrorInfo), u"{22F03340-547D-101B-8E65-08002B2BD119}");
  EXPECT_EQ(kpl::text::GuidToText(IID_IClassFactory), u"{00000001-0000-0000-C000-000000000046}");
}

}  // namespace
}  // namespace smartptr_tests
