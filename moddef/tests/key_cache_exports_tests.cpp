// The configurable CIP key cache as another component uses it: the shipped Quenmoor.dll installed and loaded,
// the cache made, driven and destroyed only through the names the library exports, against the key of a child
// module of the host stand-in.
#include "cache/ConfigurableCIPKeyCache.h"
#include "host_module_fixture.h"
#include "panels/testing/InstalledPlugIn.h"

namespace moddef_test {
namespace {

using host::panels::testing::InstalledPlugIn;

// The class's members a user of the exported class reaches, and its data.
constexpr const char* kConstructor = "_ZN25CIConfigurableCIPKeyCacheC1Ev";
constexpr const char* kCopyConstructor = "_ZN25CIConfigurableCIPKeyCacheC1ERKS_";
constexpr const char* kDestructor = "_ZN25CIConfigurableCIPKeyCacheD1Ev";
constexpr const char* kAssignment = "_ZN25CIConfigurableCIPKeyCacheaSERKS_";
constexpr const char* kInit = "_ZN25CIConfigurableCIPKeyCache4InitEP19IConfigurableCIPKey";
constexpr const char* kApplyProperties = "_ZN25CIConfigurableCIPKeyCache15ApplyPropertiesEv";
constexpr const char* kIsDirty = "_ZN25CIConfigurableCIPKeyCache11get_IsDirtyEPb";
constexpr const char* kPutProductCode = "_ZN25CIConfigurableCIPKeyCache15put_ProductCodeEi";
constexpr const char* kGetProductCode = "_ZN25CIConfigurableCIPKeyCache15get_ProductCodeEPi";
constexpr const char* kRevert = "_ZN25CIConfigurableCIPKeyCache6RevertEv";
constexpr const char* kRuntimeClass = "_ZNK25CIConfigurableCIPKeyCache15GetRuntimeClassEv";
constexpr const char* kRequired[] = {
    kConstructor, kCopyConstructor, kDestructor, kAssignment, kInit, kApplyProperties, kIsDirty, kPutProductCode,
    kGetProductCode, kRevert, kRuntimeClass,
    "_ZN25CIConfigurableCIPKeyCacheD0Ev",
    "_ZN25CIConfigurableCIPKeyCache12CreateObjectEv",
    "_ZN25CIConfigurableCIPKeyCache14get_VendorNameEPPDs",
    "_ZN25CIConfigurableCIPKeyCache12get_VendorIDEPi",
    "_ZN25CIConfigurableCIPKeyCache12put_VendorIDEi",
    "_ZN25CIConfigurableCIPKeyCache15get_ProductTypeEPi",
    "_ZN25CIConfigurableCIPKeyCache15put_ProductTypeEi",
    "_ZN25CIConfigurableCIPKeyCache19get_ProductTypeNameEPPDs",
    "_ZN25CIConfigurableCIPKeyCache17get_MajorRevisionEPi",
    "_ZN25CIConfigurableCIPKeyCache17put_MajorRevisionEi",
    "_ZN25CIConfigurableCIPKeyCache17get_MinorRevisionEPi",
    "_ZN25CIConfigurableCIPKeyCache17put_MinorRevisionEi",
    "_ZN25CIConfigurableCIPKeyCache7AnimateEv",
    "_ZN25CIConfigurableCIPKeyCache30classCIConfigurableCIPKeyCacheE",  // the run-time class record
    "_ZTV25CIConfigurableCIPKeyCache",                                    // its virtual table
    "_ZTI25CIConfigurableCIPKeyCache",
    // Not the interface's virtual table: only the class's own constructors store it, inside the library, and an
    // optimised build (the one `./run` ships, whose link checks the same list) leaves it out.
};

// A member function reached by its exported name: the object is its first argument.
using Construct = void (*)(void* self);
using CopyConstruct = void (*)(void* self, const void* other);
using Destruct = void (*)(void* self);
using Assign = void* (*)(void* self, const void* other);
using InitKey = HRESULT (*)(void* self, IConfigurableCIPKey* key);
using NoArgument = HRESULT (*)(void* self);
using ReadDirty = HRESULT (*)(void* self, bool* dirty);
using PutValue = HRESULT (*)(void* self, LONG value);
using GetValue = HRESULT (*)(void* self, LONG* value);
using RuntimeClass = CRuntimeClass* (*)(const void* self);

// Room for one cache, laid out as the class the library was built from.
struct CacheStorage {
  alignas(CIConfigurableCIPKeyCache) unsigned char bytes[sizeof(CIConfigurableCIPKeyCache)];
};

class KeyCacheExportsTest : public HostModuleTest {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    ASSERT_NO_FATAL_FAILURE(HostModuleTest::SetUp());
    ASSERT_TRUE(plugIn_.Install());
    ASSERT_NE(plugIn_.Load(), nullptr);
    key_ = AddChildKey();
    ASSERT_NE(key_, nullptr);
    ASSERT_EQ(key_->put_ProductCode(7), S_OK);
  }
  void TearDown() override {
    key_.Release();
    plugIn_.Unload();
    HostModuleTest::TearDown();
    kpl::test::useInMemoryRegistry();
  }
  template <class Function>
  Function Member(const char* name) const {
    return plugIn_.Export<Function>(name);
  }
  ULONG KeyReferences() const {
    key_.p->AddRef();
    return key_.p->Release();
  }
  LONG KeyProductCode() const {
    LONG code = 0;
    EXPECT_EQ(key_->get_ProductCode(&code), S_OK);
    return code;
  }

  kpl::test::ScopedFileRoot root_;
  InstalledPlugIn plugIn_{KPL_BIN_DIR, "Quenmoor"};
  CComPtr<IConfigurableCIPKey> key_;
};

TEST_F(KeyCacheExportsTest, TheLibraryExportsTheClassWhole) {
  std::vector<std::string> missing;
  for (const char* name : kRequired)
    if (Member<void*>(name) == nullptr) missing.push_back(name);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

TEST_F(KeyCacheExportsTest, ACacheMadeThroughTheExportsHoldsAWriteUntilApplyAndDropsItOnRevert) {
  const auto construct = Member<Construct>(kConstructor);
  const auto copy = Member<CopyConstruct>(kCopyConstructor);
  const auto destruct = Member<Destruct>(kDestructor);
  const auto assign = Member<Assign>(kAssignment);
  const auto init = Member<InitKey>(kInit);
  const auto apply = Member<NoArgument>(kApplyProperties);
  const auto revert = Member<NoArgument>(kRevert);
  const auto isDirty = Member<ReadDirty>(kIsDirty);
  const auto put = Member<PutValue>(kPutProductCode);
  const auto get = Member<GetValue>(kGetProductCode);
  const auto runtimeClass = Member<RuntimeClass>(kRuntimeClass);
  ASSERT_TRUE(construct && copy && destruct && assign && init && apply && revert && isDirty && put && get &&
              runtimeClass)
      << "an operation is not exported";

  const ULONG references = KeyReferences();
  CacheStorage cache;
  construct(cache.bytes);
  ASSERT_STREQ(runtimeClass(cache.bytes)->m_lpszClassName, "CIConfigurableCIPKeyCache");
  bool dirty = true;
  EXPECT_EQ(isDirty(cache.bytes, &dirty), S_OK);
  EXPECT_FALSE(dirty) << "a new cache holds nothing";
  ASSERT_EQ(init(cache.bytes, key_), S_OK);

  // A write waits in the cache: the cache answers it, the key keeps its own value.
  ASSERT_EQ(put(cache.bytes, 4), S_OK);
  LONG code = 0;
  EXPECT_EQ(get(cache.bytes, &code), S_OK);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(KeyProductCode(), 7);
  EXPECT_EQ(isDirty(cache.bytes, &dirty), S_OK);
  EXPECT_TRUE(dirty);

  // A copy shares the key and takes the pending write; an assigned cache does too.
  CacheStorage copied, assigned;
  copy(copied.bytes, cache.bytes);
  construct(assigned.bytes);
  EXPECT_EQ(assign(assigned.bytes, cache.bytes), assigned.bytes);
  for (CacheStorage* other : {&copied, &assigned}) {
    EXPECT_EQ(get(other->bytes, &code), S_OK);
    EXPECT_EQ(code, 4);
  }

  // ApplyProperties hands the write to the key and leaves it pending; Revert drops it.
  EXPECT_EQ(apply(cache.bytes), S_OK);
  EXPECT_EQ(KeyProductCode(), 4);
  EXPECT_EQ(isDirty(cache.bytes, &dirty), S_OK);
  EXPECT_TRUE(dirty);
  EXPECT_EQ(revert(cache.bytes), S_OK);
  EXPECT_EQ(isDirty(cache.bytes, &dirty), S_OK);
  EXPECT_FALSE(dirty);
  ASSERT_EQ(key_->put_ProductCode(9), S_OK);
  EXPECT_EQ(get(cache.bytes, &code), S_OK);
  EXPECT_EQ(code, 9) << "a reverted cache answers the key's value";

  for (CacheStorage* each : {&assigned, &copied, &cache}) destruct(each->bytes);
  EXPECT_EQ(KeyReferences(), references) << "every cache released the key";
}

}  // namespace
}  // namespace moddef_test
