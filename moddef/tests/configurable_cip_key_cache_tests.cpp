// The configurable CIP key cache in front of a child module's key in the host.
#include "cache/ConfigurableCIPKeyCache.h"
#include "host_module_fixture.h"

namespace moddef_test {
namespace {

using KeyGetter = HRESULT (STDMETHODCALLTYPE IConfigurableCIPKey::*)(LONG*);
using KeySetter = HRESULT (STDMETHODCALLTYPE IConfigurableCIPKey::*)(LONG);
using CacheGetter = HRESULT (STDMETHODCALLTYPE IConfigurableCIPKeyPropertyCache::*)(LONG*);
using CacheSetter = HRESULT (STDMETHODCALLTYPE IConfigurableCIPKeyPropertyCache::*)(LONG);

// The five cached values, in the order they are applied.
struct KeyValue {
  // Doubles as the label in failure messages and, with "IConfigurableCIPKey." put in front, as the
  // call log entry that the apply test expects.
  const char* setterName;
  CacheGetter get;
  CacheSetter put;
  KeyGetter keyGet;
  KeySetter keyPut;
};
// The row order is itself an expectation: the apply test builds its list of expected key writes by
// walking this table from top to bottom.
const KeyValue kValues[] = {
    {"put_VendorID", &IConfigurableCIPKeyPropertyCache::get_VendorID, &IConfigurableCIPKeyPropertyCache::put_VendorID,
     &IConfigurableCIPKey::get_VendorID, &IConfigurableCIPKey::put_VendorID},
    {"put_ProductType", &IConfigurableCIPKeyPropertyCache::get_ProductType,
     &IConfigurableCIPKeyPropertyCache::put_ProductType, &IConfigurableCIPKey::get_ProductType,
     &IConfigurableCIPKey::put_ProductType},
    {"put_ProductCode", &IConfigurableCIPKeyPropertyCache::get_ProductCode,
     &IConfigurableCIPKeyPropertyCache::put_ProductCode, &IConfigurableCIPKey::get_ProductCode,
     &IConfigurableCIPKey::put_ProductCode},
    {"put_MajorRevision", &IConfigurableCIPKeyPropertyCache::get_MajorRevision,
     &IConfigurableCIPKeyPropertyCache::put_MajorRevision, &IConfigurableCIPKey::get_MajorRevision,
     &IConfigurableCIPKey::put_MajorRevision},
    {"put_MinorRevision", &IConfigurableCIPKeyPropertyCache::get_MinorRevision,
     &IConfigurableCIPKeyPropertyCache::put_MinorRevision, &IConfigurableCIPKey::get_MinorRevision,
     &IConfigurableCIPKey::put_MinorRevision},
};

class CIPKeyCacheTest : public HostModuleTest {
 protected:
  void SetUp() override {
    HostModuleTest::SetUp();
    key_ = AddChildKey();
    ASSERT_NE(key_, nullptr);
    // Each property of the key starts at 7, so a 7 read through the cache came from the key and
    // another number from a pending value. The raw pointer is taken because CComPtr's arrow does
    // not apply to member pointers.
    for (const KeyValue& v : kValues) ASSERT_EQ((key_.p->*v.keyPut)(7), S_OK);
    ASSERT_EQ(cache_.Init(key_), S_OK);
    // The five writes just made are in the log too. Without clearing them, KeyWrites would not
    // start empty and the tests that expect no writes would fail.
    host::Runtime().log.Clear();
  }
  // COM offers no way to ask for a count, so it is read from what Release returns after a matching
  // AddRef, which leaves the count as it was.
  ULONG KeyReferences() const {
    key_->AddRef();
    return key_->Release();
  }
  std::vector<std::string> KeyWrites() const { return CallsStartingWith("IConfigurableCIPKey.put_"); }

  CComPtr<IConfigurableCIPKey> key_;
  CIConfigurableCIPKeyCache cache_;
};

TEST_F(CIPKeyCacheTest, PendingValuesAreAnsweredUntilRevertWithoutReachingTheKey) {
  for (const KeyValue& v : kValues) {
    SCOPED_TRACE(v.setterName);
    EXPECT_EQ((cache_.*v.put)(4), S_OK);
    LONG value = 0;
    EXPECT_EQ((cache_.*v.get)(&value), S_OK);
    EXPECT_EQ(value, 4);
    EXPECT_EQ((key_.p->*v.keyGet)(&value), S_OK);
    // The key still holds 7 while the cache answers 4: a put stays in the cache until it is
    // applied.
    EXPECT_EQ(value, 7);
  }
  EXPECT_TRUE(KeyWrites().empty());
  EXPECT_EQ(cache_.Animate(), S_OK);
  // One Revert drops all five pending values, after which the getters answer the key's 7 again.
  EXPECT_EQ(cache_.Revert(), S_OK);
  for (const KeyValue& v : kValues) {
    LONG value = 0;
    EXPECT_EQ((cache_.*v.get)(&value), S_OK) << v.setterName;
    EXPECT_EQ(value, 7) << v.setterName;
  }
}

TEST_F(CIPKeyCacheTest, ApplyWritesInKeyOrderAndLeavesTheValuesPending) {
  // Starts as true so that the false expected below must have been written by the call.
  bool dirty = true;
  EXPECT_EQ(cache_.get_IsDirty(&dirty), S_OK);
  EXPECT_FALSE(dirty);
  EXPECT_EQ(cache_.ApplyProperties(), S_OK);  // nothing pending
  EXPECT_TRUE(KeyWrites().empty());

  // The values are put from the last row to the first, so the write order checked below cannot
  // simply follow the order of the puts.
  for (auto it = std::rbegin(kValues); it != std::rend(kValues); ++it) (cache_.*it->put)(9);
  EXPECT_EQ(cache_.ApplyProperties(), S_OK);
  std::vector<std::string> order;
  for (const KeyValue& v : kValues) order.push_back(std::string("IConfigurableCIPKey.") + v.setterName);
  EXPECT_EQ(KeyWrites(), order);
  for (const KeyValue& v : kValues) {
    LONG value = 0;
    EXPECT_EQ((key_.p->*v.keyGet)(&value), S_OK);
    EXPECT_EQ(value, 9) << v.setterName;
  }
  EXPECT_EQ(cache_.get_IsDirty(&dirty), S_OK);
  // Applying does not clear the pending state. The cache stays dirty until Revert, even though the
  // key now holds the same 9.
  EXPECT_TRUE(dirty);
  cache_.Revert();
  EXPECT_EQ(cache_.get_IsDirty(&dirty), S_OK);
  EXPECT_FALSE(dirty);
}

TEST_F(CIPKeyCacheTest, ARefusedWriteStopsTheApply) {
  constexpr HRESULT kRefused = static_cast<HRESULT>(0x80040220);
  cache_.put_VendorID(2);
  cache_.put_MinorRevision(3);
  FailNext("IConfigurableCIPKey", "put_VendorID", kRefused);
  EXPECT_EQ(cache_.ApplyProperties(), kRefused);
  // The log also holds a refused call. The vendor id is written first, so its failure ends the
  // apply before the pending minor revision 3 is tried, and the key keeps 7.
  EXPECT_EQ(KeyWrites(), std::vector<std::string>{"IConfigurableCIPKey.put_VendorID"});
  LONG minor = 0;
  key_->get_MinorRevision(&minor);
  EXPECT_EQ(minor, 7);
}

TEST_F(CIPKeyCacheTest, NamesAreAlwaysTheKeys) {
  // The pending 5 must not influence the names: they describe the key's own values, which are
  // still 7.
  cache_.put_VendorID(5);
  CComBSTR vendor;
  CComBSTR keyVendor;
  EXPECT_EQ(cache_.get_VendorName(&vendor), S_OK);
  key_->get_VendorName(&keyVendor);
  EXPECT_EQ(std::u16string(vendor), std::u16string(keyVendor));
  CComBSTR type;
  EXPECT_EQ(cache_.get_ProductTypeName(&type), S_OK);
  EXPECT_EQ(std::u16string(type), u"Product type 7");
}

TEST_F(CIPKeyCacheTest, CopiesShareTheKeyAndTakeTheValues) {
  cache_.put_ProductCode(4);
  // Taken as a baseline after Init, so the checks below count only the references added by the two
  // further caches.
  const ULONG references = KeyReferences();
  {
    CIConfigurableCIPKeyCache copy(cache_);
    EXPECT_EQ(KeyReferences(), references + 1);
    CIConfigurableCIPKeyCache assigned;
    // Gives the target a pending value of its own, which the assignment has to discard rather than
    // merge with the product code 4.
    assigned.put_VendorID(3);
    assigned = cache_;
    EXPECT_EQ(KeyReferences(), references + 2);
    for (CIConfigurableCIPKeyCache* other : {&copy, &assigned}) {
      LONG value = 0;
      EXPECT_EQ(other->get_ProductCode(&value), S_OK);
      EXPECT_EQ(value, 4);
      EXPECT_EQ(other->get_VendorID(&value), S_OK);
      EXPECT_EQ(value, 7);  // the assigned cache's own pending vendor id went with its flag
    }
    // The copies share the key but not their pending values: a major revision put into one is not
    // seen through cache_, which still reads the key's 7.
    copy.put_MajorRevision(1);
    LONG major = 0;
    cache_.get_MajorRevision(&major);
    EXPECT_EQ(major, 7);
  }
  EXPECT_EQ(KeyReferences(), references);

  CIConfigurableCIPKeyCache& self = cache_;
  // Self-assignment must neither lose the key reference nor drop the pending product code.
  cache_ = self;
  EXPECT_EQ(KeyReferences(), references);
  LONG value = 0;
  EXPECT_EQ(cache_.get_ProductCode(&value), S_OK);
  EXPECT_EQ(value, 4);
  bool dirty = false;
  cache_.get_IsDirty(&dirty);
  EXPECT_TRUE(dirty);
}

TEST_F(HostModuleTest, AnUnboundKeyCacheFailsWithoutWritingOrTracing) {
  CIConfigurableCIPKeyCache cache;
  // A value no call here supplies, so finding 77 afterwards shows that a failing getter leaves its
  // output alone.
  LONG value = 77;
  for (const KeyValue& v : kValues) {
    EXPECT_EQ((cache.*v.get)(&value), E_FAIL) << v.setterName;
    EXPECT_EQ(value, 77) << v.setterName;
  }
  BSTR text = nullptr;
  EXPECT_EQ(cache.get_VendorName(&text), E_FAIL);
  EXPECT_EQ(cache.get_ProductTypeName(&text), E_FAIL);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(cache.ApplyProperties(), S_OK);  // nothing pending
  // A value can be pending without a key. Applying it fails because there is nothing to write to,
  // yet the getter still answers 2 from the cache.
  cache.put_MinorRevision(2);
  EXPECT_EQ(cache.ApplyProperties(), E_FAIL);
  EXPECT_EQ(cache.get_MinorRevision(&value), S_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(cache.get_MinorRevision(nullptr), E_POINTER);
  EXPECT_EQ(cache.get_VendorName(nullptr), E_POINTER);
  EXPECT_EQ(cache.get_IsDirty(nullptr), E_POINTER);
  EXPECT_TRUE(TraceMessages().empty());
}

TEST(CIPKeyCacheClass, IsCreatedByItsRunTimeClass) {
  // CreateObject builds the cache on the heap through its default constructor and hands it to the
  // caller, hence the delete at the end.
  CObject* object = RUNTIME_CLASS(CIConfigurableCIPKeyCache)->CreateObject();
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CObject)));
  auto* cache = DYNAMIC_DOWNCAST(CIConfigurableCIPKeyCache, object);
  ASSERT_NE(cache, nullptr);
  bool dirty = true;
  EXPECT_EQ(cache->get_IsDirty(&dirty), S_OK);
  EXPECT_FALSE(dirty);
  delete object;
}

}  // namespace
}  // namespace moddef_test
