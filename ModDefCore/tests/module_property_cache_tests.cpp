// The module property cache over the host's module object, and its two COM adapters: the COM object that serves
// a cache and the wrapper that uses a COM cache as a cache.
#include <functional>

#include "kpl/base/utf.h"

#include "ModDefCore/IModuleCache.h"
#include "ModDefCore/TreeModDefPropertyCacheWrapper.h"
#include "host_module_fixture.h"

namespace moddef_test {
namespace {

// One operation of the cache, callable on either form (the two interfaces share names and arguments).
struct CacheCall {
  // The name is more than a label: tests append it to "IModule." to count host calls, pass it to
  // FailNext, and append it to "CTreeModDefPropertyCache::" to find a trace. It must therefore
  // match the method's spelling exactly.
  std::string name;
  std::function<HRESULT(IModulePropertyCache&)> onCache;
  std::function<HRESULT(ITreeModDefPropertyCache&)> onComCache;
};
// The call must be a generic lambda taking auto&, because the same object is stored in both
// std::function members and compiled once for each interface. A lambda with a fixed parameter type
// would fail to convert to one of them.
template <class Call>
CacheCall MakeCall(std::string name, Call call) {
  return {std::move(name), call, call};
}

// The getters whose answer is the module's.
std::vector<CacheCall> ModuleReadingGetters() {
  // Each lambda owns its out value and drops it, so callers compare just the HRESULT. CComBSTR
  // frees whatever string came back.
  return {
      MakeCall("get_CatalogNumber", [](auto& c) { CComBSTR v; return c.get_CatalogNumber(&v); }),
      MakeCall("get_ModuleTypeDescription", [](auto& c) { CComBSTR v; return c.get_ModuleTypeDescription(&v); }),
      MakeCall("get_VendorName", [](auto& c) { CComBSTR v; return c.get_VendorName(&v); }),
      MakeCall("get_VendorID", [](auto& c) { LONG v = 0; return c.get_VendorID(&v); }),
      MakeCall("get_ProductType", [](auto& c) { LONG v = 0; return c.get_ProductType(&v); }),
      MakeCall("get_ProductCode", [](auto& c) { LONG v = 0; return c.get_ProductCode(&v); }),
      MakeCall("get_UserName", [](auto& c) { CComBSTR v; return c.get_UserName(&v); }),
      MakeCall("get_CanChangeUserName", [](auto& c) { VARIANT_BOOL v = 0; return c.get_CanChangeUserName(&v); }),
      MakeCall("get_MajorRevision", [](auto& c) { LONG v = 0; return c.get_MajorRevision(&v); }),
      MakeCall("get_MinorRevision", [](auto& c) { LONG v = 0; return c.get_MinorRevision(&v); }),
      MakeCall("get_UserDescription", [](auto& c) { CComBSTR v; return c.get_UserDescription(&v); }),
      MakeCall("get_Series", [](auto& c) { CComBSTR v; return c.get_Series(&v); }),
      MakeCall("get_NumberOfInputs", [](auto& c) { LONG v = 0; return c.get_NumberOfInputs(&v); }),
      MakeCall("get_NumberOfOutputs", [](auto& c) { LONG v = 0; return c.get_NumberOfOutputs(&v); }),
      MakeCall("get_KeyingID", [](auto& c) { LONG v = 0; return c.get_KeyingID(&v); }),
      MakeCall("get_TypeDefinitionFields", [](auto& c) {
        // The array handed out belongs to the caller, so it is destroyed here. A failing getter
        // leaves the pointer null, which the check skips.
        SAFEARRAY* v = nullptr;
        const HRESULT hr = c.get_TypeDefinitionFields(&v);
        if (v != nullptr) SafeArrayDestroy(v);
        return hr;
      }),
      MakeCall("get_TypeDefinitionChoice", [](auto& c) { CComBSTR v; return c.get_TypeDefinitionChoice(&v); }),
      MakeCall("get_ConfigID", [](auto& c) { LONG v = 0; return c.get_ConfigID(&v); }),
      MakeCall("get_Critical", [](auto& c) { VARIANT_BOOL v = 0; return c.get_Critical(&v); }),
      MakeCall("get_CanChangeCritical", [](auto& c) { VARIANT_BOOL v = 0; return c.get_CanChangeCritical(&v); }),
      MakeCall("get_Inhibit", [](auto& c) { VARIANT_BOOL v = 0; return c.get_Inhibit(&v); }),
      MakeCall("get_CanChangeInhibit", [](auto& c) { VARIANT_BOOL v = 0; return c.get_CanChangeInhibit(&v); }),
      MakeCall("get_ModuleFault", [](auto& c) { LONG v = 0; return c.get_ModuleFault(&v); }),
      MakeCall("get_IsDirty", [](auto& c) { VARIANT_BOOL v = 0; return c.get_IsDirty(&v); }),
  };
}

// Every operation but CachedChangesExist, whose form differs.
std::vector<CacheCall> AllOperations() {
  // Init(nullptr) comes first and would unbind a cache that has a module. The list is used on
  // adapters with no cache behind them, where each entry is expected to answer E_FAIL.
  std::vector<CacheCall> calls = {
      MakeCall("Init", [](auto& c) { return c.Init(nullptr); }),
      MakeCall("ApplyProperties", [](auto& c) { return c.ApplyProperties(); }),
      MakeCall("Animate", [](auto& c) { return c.Animate(); }),
      MakeCall("Revert", [](auto& c) { return c.Revert(); }),
      MakeCall("put_UserName", [](auto& c) { return c.put_UserName(CComBSTR(u"Other")); }),
      MakeCall("put_MinorRevision", [](auto& c) { return c.put_MinorRevision(3); }),
      MakeCall("put_UserDescription", [](auto& c) { return c.put_UserDescription(CComBSTR(u"text")); }),
      MakeCall("put_KeyingID", [](auto& c) { return c.put_KeyingID(1); }),
      MakeCall("put_Critical", [](auto& c) { return c.put_Critical(VARIANT_TRUE); }),
      MakeCall("put_Inhibit", [](auto& c) { return c.put_Inhibit(VARIANT_TRUE); }),
  };
  // The temporary vector lives until the loop ends, so its elements can be moved out instead of
  // copied.
  for (CacheCall& getter : ModuleReadingGetters()) calls.push_back(std::move(getter));
  return calls;
}

// Reads the module directly, past any pending value in a cache, which lets a test compare the two.
// The start value of -1 is returned if the getter fails without writing. The calling convention is
// part of the member pointer's type, so it has to be spelled out.
LONG ModuleLong(IModule* module, HRESULT (STDMETHODCALLTYPE IModule::*getter)(LONG*)) {
  LONG value = -1;
  EXPECT_EQ((module->*getter)(&value), S_OK);
  return value;
}

// Matches the whole message, including its trailing line break and full stop, together with the
// function, level 0 and the source name. The adapters' traces are looked up under the same source
// name "IModuleCache". It searches everything since the last clear, so an older entry also counts.
bool Traced(const std::u16string& message, const std::u16string& function) {
  for (const kpl::test::KplLogEntry& entry : kpl::test::kplLogEntries())
    if (entry.message == message && entry.function == function && entry.level == 0 &&
        entry.sourceFile == u"IModuleCache")
      return true;
  return false;
}

// Looks at the message alone, for traces that are counted and not tied to a function name.
size_t CountTraced(const std::u16string& message) {
  size_t count = 0;
  for (const kpl::test::KplLogEntry& entry : kpl::test::kplLogEntries()) count += entry.message == message ? 1 : 0;
  return count;
}

class ModulePropertyCacheTest : public HostModuleTest {
 protected:
  // The base set-up must run first because it provides the module. The module's own values are
  // read before the log is cleared, so tests start with no recorded calls. Without the clear, the
  // empty-log check in the apply test and the call counts in the adapter test would be off.
  void SetUp() override {
    HostModuleTest::SetUp();
    ASSERT_EQ(cache_.Init(Module()), S_OK);
    keying_ = ModuleLong(Module(), &IModule::get_KeyingID);
    minor_ = ModuleLong(Module(), &IModule::get_MinorRevision);
    host::Runtime().log.Clear();
  }

  CIModuleCache cache_;
  // The module's values before any edit. Tests derive new values from them so that a write can be
  // told from no write.
  LONG keying_ = 0;
  LONG minor_ = 0;
};

// Runs the same round for both properties that the cache can hold back: put, read back, compare
// with the module, revert. Each round must end clean, because the next one starts by expecting no
// pending changes.
TEST_F(ModulePropertyCacheTest, PendingValuesAreAnsweredUntilRevertWithoutReachingTheModule) {
  struct Case {
    const char* name;
    // The cache's methods and the module's have different member pointer types: the module's carry
    // the COM calling convention.
    HRESULT (IModulePropertyCache::*put)(LONG);
    HRESULT (IModulePropertyCache::*get)(LONG*);
    HRESULT (STDMETHODCALLTYPE IModule::*moduleGet)(LONG*);
  };
  const Case cases[] = {
      {"keying id", &IModulePropertyCache::put_KeyingID, &IModulePropertyCache::get_KeyingID, &IModule::get_KeyingID},
      {"minor revision", &IModulePropertyCache::put_MinorRevision, &IModulePropertyCache::get_MinorRevision,
       &IModule::get_MinorRevision},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LONG own = ModuleLong(Module(), c.moduleGet);
    EXPECT_FALSE(cache_.CachedChangesExist());
    // The put accepts 5 without asking the module, although 5 is not one of its keying choices. A
    // refusal comes later, from ApplyProperties.
    EXPECT_EQ((cache_.*c.put)(5), S_OK);
    LONG value = 0;
    EXPECT_EQ((cache_.*c.get)(&value), S_OK);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(ModuleLong(Module(), c.moduleGet), own);
    EXPECT_TRUE(cache_.CachedChangesExist());
    EXPECT_EQ(cache_.Revert(), S_OK);
    EXPECT_FALSE(cache_.CachedChangesExist());
    EXPECT_EQ((cache_.*c.get)(&value), S_OK);
    // After Revert the getter falls back to the module, so the answer changes from 5 to the value
    // read at the start of the round.
    EXPECT_EQ(value, own);
  }
  // Checked once after both rounds: neither the puts nor the reverts wrote to the module.
  EXPECT_EQ(Calls("IModule.put_KeyingID") + Calls("IModule.put_MinorRevision"), 0u);
}

TEST_F(ModulePropertyCacheTest, ApplyWritesPendingValuesAndStopsAtTheFirstRefusal) {
  // Nothing pending: no module call at all.
  EXPECT_EQ(cache_.ApplyProperties(), S_OK);
  // This depends on SetUp having cleared the log after Init. Any module call, even a read, would
  // leave a record here.
  EXPECT_TRUE(host::Runtime().log.Records().empty());

  // Both accepted: written in order, the cache is clean again.
  const LONG keying = keying_ == 2 ? 1 : 2;
  // The puts are made in the opposite order to the expected writes. This shows that
  // ApplyProperties has its own fixed order, keying id first and then minor revision, whatever
  // order the edits came in.
  cache_.put_MinorRevision(minor_ + 1);
  cache_.put_KeyingID(keying);
  EXPECT_EQ(cache_.ApplyProperties(), S_OK);
  EXPECT_EQ(CallsStartingWith("IModule.put_"),
            (std::vector<std::string>{"IModule.put_KeyingID", "IModule.put_MinorRevision"}));
  EXPECT_EQ(ModuleLong(Module(), &IModule::get_KeyingID), keying);
  EXPECT_EQ(ModuleLong(Module(), &IModule::get_MinorRevision), minor_ + 1);
  // A complete apply drops the pending state, so from here the getters read the module again.
  EXPECT_FALSE(cache_.CachedChangesExist());
}

// The keying id is written first, so its refusal ends the apply before the minor revision is
// tried. The module's E_INVALIDARG is returned unchanged and a trace is left.
TEST_F(ModulePropertyCacheTest, RefusedKeyingIdLeavesTheMinorRevisionUnwrittenAndBothPending) {
  cache_.put_MinorRevision(minor_ + 1);
  cache_.put_KeyingID(5);  // not among the module's keying choices
  EXPECT_EQ(cache_.ApplyProperties(), E_INVALIDARG);
  EXPECT_EQ(Calls("IModule.put_MinorRevision"), 0u);
  EXPECT_EQ(ModuleLong(Module(), &IModule::get_MinorRevision), minor_);
  EXPECT_TRUE(cache_.CachedChangesExist());
  // The getter still answers the pending value, one above the module's own, which shows that the
  // failed apply did not discard it.
  LONG value = 0;
  cache_.get_MinorRevision(&value);
  EXPECT_EQ(value, minor_ + 1);
  EXPECT_TRUE(Traced(u"Unable to set one or more cached IModule properties!\n.", u"CIModuleCache::ApplyProperties"));
}

// Here the first write succeeds and the second fails. There is no rollback: the module keeps the
// new keying id, while the cache goes on reporting 300 for a minor revision the module refused.
TEST_F(ModulePropertyCacheTest, RefusedMinorRevisionKeepsTheWrittenKeyingIdAndBothPending) {
  const LONG keying = keying_ == 2 ? 1 : 2;
  cache_.put_KeyingID(keying);
  cache_.put_MinorRevision(300);  // beyond what the module takes
  EXPECT_EQ(cache_.ApplyProperties(), E_INVALIDARG);
  EXPECT_EQ(ModuleLong(Module(), &IModule::get_KeyingID), keying);
  EXPECT_EQ(ModuleLong(Module(), &IModule::get_MinorRevision), minor_);
  LONG value = 0;
  cache_.get_KeyingID(&value);
  EXPECT_EQ(value, keying);
  cache_.get_MinorRevision(&value);
  EXPECT_EQ(value, 300);
  EXPECT_TRUE(Traced(u"Unable to set one or more cached IModule properties!\n.", u"CIModuleCache::ApplyProperties"));
}

// Just the keying id and the minor revision can be held back. These four setters return E_FAIL
// from the cache itself, with no call to the module and nothing left pending.
TEST_F(ModulePropertyCacheTest, OtherSettablePropertiesAreRefusedAndTheModuleKeepsThem) {
  CComBSTR name;
  ASSERT_EQ(Module()->get_UserName(&name), S_OK);
  const std::vector<CacheCall> refused = {
      MakeCall("put_UserName", [](auto& c) { return c.put_UserName(CComBSTR(u"Other")); }),
      MakeCall("put_UserDescription", [](auto& c) { return c.put_UserDescription(CComBSTR(u"text")); }),
      MakeCall("put_Critical", [](auto& c) { return c.put_Critical(VARIANT_TRUE); }),
      MakeCall("put_Inhibit", [](auto& c) { return c.put_Inhibit(VARIANT_TRUE); }),
  };
  for (const CacheCall& call : refused) EXPECT_EQ(call.onCache(cache_), E_FAIL) << call.name;
  EXPECT_TRUE(CallsStartingWith("IModule.put_").empty());
  EXPECT_FALSE(cache_.CachedChangesExist());
  CComBSTR after;
  ASSERT_EQ(Module()->get_UserName(&after), S_OK);
  EXPECT_EQ(std::u16string(after), std::u16string(name));
}

TEST_F(ModulePropertyCacheTest, IsDirtyIsTheModulesOwnState) {
  // Starts as VARIANT_TRUE so that the first check proves the getter wrote VARIANT_FALSE.
  VARIANT_BOOL dirty = VARIANT_TRUE;
  cache_.put_KeyingID(1);
  ASSERT_EQ(cache_.get_IsDirty(&dirty), S_OK);
  EXPECT_EQ(dirty, VARIANT_FALSE);  // a pending value is not the module's change
  // This edit goes straight to the module, so the module turns dirty and the cache passes that on.
  ASSERT_EQ(Module()->put_UserDescription(CComBSTR(u"changed")), S_OK);
  ASSERT_EQ(cache_.get_IsDirty(&dirty), S_OK);
  EXPECT_EQ(dirty, VARIANT_TRUE);
}

// Each getter is made to fail in the module and must return that same error, first from the cache
// and then through the wrapper, the COM object and the cache together. Nothing is pending, so the
// keying id and minor revision getters reach the module as well.
TEST_F(ModulePropertyCacheTest, GettersPassTheModulesAnswerThroughBothAdapters) {
  CTreeModDefPropertyCache comCache(&cache_);
  CTreeModDefPropertyCacheWrapper wrapper(&comCache);
  // Differs from the E_FAIL that the cache and adapters return themselves, so receiving it proves
  // that the error came from the module.
  constexpr HRESULT kHostError = static_cast<HRESULT>(0x80040213);
  for (const CacheCall& getter : ModuleReadingGetters()) {
    for (IModulePropertyCache* form : {static_cast<IModulePropertyCache*>(&cache_),
                                       static_cast<IModulePropertyCache*>(&wrapper)}) {
      // The failure is armed again for each form, because each form makes its own call to the
      // module.
      FailNext("IModule", getter.name.c_str(), kHostError);
      EXPECT_EQ(getter.onCache(*form), kHostError) << getter.name;
      // The log is not cleared between forms, so the count adds up: 1 after the direct call and 2
      // after the one through the wrapper. A getter that asked the module twice, or not at all,
      // would break the count.
      EXPECT_EQ(Calls("IModule." + getter.name), form == &cache_ ? 1u : 2u) << getter.name;
    }
  }
  // Succeeding answers come back whole.
  CComBSTR name;
  ASSERT_EQ(wrapper.get_UserName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"Drive1");
}

// Uses a separate cache that starts unbound, so Init, the edits and the apply all have to travel
// from the wrapper through the COM object to it. The wrapper gets its COM cache from SetTreeCache
// here instead of from its constructor.
TEST_F(ModulePropertyCacheTest, AChainOfAdaptersBindsEditsAndAppliesLikeTheCacheItself) {
  CIModuleCache inner;
  CTreeModDefPropertyCache comCache(&inner);
  CTreeModDefPropertyCacheWrapper wrapper;
  wrapper.SetTreeCache(&comCache);
  ASSERT_EQ(wrapper.Init(Module()), S_OK);
  const LONG keying = keying_ == 2 ? 1 : 2;
  EXPECT_EQ(wrapper.put_KeyingID(keying), S_OK);
  EXPECT_EQ(wrapper.put_MinorRevision(minor_ + 2), S_OK);
  EXPECT_TRUE(wrapper.CachedChangesExist());
  // The pending state lives in the innermost cache. The adapters pass the question on, so both
  // ends give the same answer.
  EXPECT_TRUE(inner.CachedChangesExist());
  EXPECT_EQ(wrapper.Animate(), S_OK);
  EXPECT_EQ(wrapper.ApplyProperties(), S_OK);
  EXPECT_EQ(ModuleLong(Module(), &IModule::get_KeyingID), keying);
  EXPECT_EQ(ModuleLong(Module(), &IModule::get_MinorRevision), minor_ + 2);
  EXPECT_FALSE(wrapper.CachedChangesExist());
  EXPECT_EQ(wrapper.put_UserName(CComBSTR(u"Other")), E_FAIL);
}

// The copy holds a reference of its own on the same module and has its own copy of the pending
// values.
TEST_F(ModulePropertyCacheTest, ACopySharesTheModuleAndTakesThePendingValues) {
  cache_.put_MinorRevision(9);
  // Release returns the count that remains, so an AddRef and Release pair reads the reference
  // count without changing it.
  Module()->AddRef();
  const ULONG before = Module()->Release();
  {
    CIModuleCache copy(cache_);
    Module()->AddRef();
    // One higher than before: if the count was n, it is n + 1 while the copy exists. A copy that
    // took no reference would release one it did not own when destroyed.
    EXPECT_EQ(Module()->Release(), before + 1);
    LONG value = 0;
    EXPECT_EQ(copy.get_MinorRevision(&value), S_OK);
    EXPECT_EQ(value, 9);
    // No keying id is pending in the copy, so this answer has to come from the shared module.
    EXPECT_EQ(copy.get_KeyingID(&value), S_OK);
    EXPECT_EQ(value, keying_);
  }
  Module()->AddRef();
  // Leaving the block destroyed the copy, which gave back its one reference.
  EXPECT_EQ(Module()->Release(), before);
}

// Before Init (or after Init with no module) nothing reaches a module: reads and a pending apply fail and write
// nothing. A null out pointer is refused before anything else.
TEST_F(HostModuleTest, AnUnboundModuleCacheFailsWithoutWriting) {
  // The second round binds a real module first, so Init(nullptr) has to replace it. Both rounds
  // must then behave alike.
  for (bool initialisedWithNull : {false, true}) {
    SCOPED_TRACE(initialisedWithNull ? "Init(null)" : "no Init");
    kpl::test::clearKplLog();
    CIModuleCache cache;
    if (initialisedWithNull) {
      ASSERT_EQ(cache.Init(Module()), S_OK);
      ASSERT_EQ(cache.Init(nullptr), S_OK);
    }
    for (const CacheCall& getter : ModuleReadingGetters()) EXPECT_EQ(getter.onCache(cache), E_FAIL) << getter.name;
    EXPECT_TRUE(Traced(u"Invalid pointer m_pModule\n.", u"CIModuleCache::get_Series"));
    // 77 is a marker: a failing getter must leave the caller's variable as it was.
    LONG number = 77;
    EXPECT_EQ(cache.get_VendorID(&number), E_FAIL);
    EXPECT_EQ(number, 77);
    BSTR text = nullptr;
    EXPECT_EQ(cache.get_UserName(&text), E_FAIL);
    EXPECT_EQ(text, nullptr);

    // With nothing pending, the apply succeeds before the missing module matters. After the put
    // below, the same call needs the module and fails, and the value stays pending.
    EXPECT_EQ(cache.ApplyProperties(), S_OK);  // nothing pending
    cache.put_KeyingID(1);
    EXPECT_EQ(cache.ApplyProperties(), E_FAIL);
    EXPECT_TRUE(cache.CachedChangesExist());
    EXPECT_TRUE(Traced(u"Invalid pointer m_pModule\n.", u"CIModuleCache::ApplyProperties"));
    EXPECT_EQ(cache.get_KeyingID(&number), S_OK);  // the pending value needs no module
    EXPECT_EQ(number, 1);

    // Both results depend on the pointer being checked first. The keying id has a pending value
    // that would otherwise be written through the null pointer, and get_Series would otherwise
    // report the missing module with E_FAIL.
    EXPECT_EQ(cache.get_KeyingID(nullptr), E_POINTER);
    EXPECT_EQ(cache.get_Series(nullptr), E_POINTER);
  }
  // Covers both rounds, including the Init with a real module, so binding a module does not call
  // its methods either.
  EXPECT_TRUE(CallsStartingWith("IModule.").empty());
}

TEST(TreeModDefPropertyCache, WithoutACacheEveryMethodFailsAndNamesItself) {
  kpl::test::clearKplLog();
  CTreeModDefPropertyCache comCache;
  // The log is not cleared between calls. Each trace is looked up by its own function name, so an
  // earlier entry cannot stand in for it.
  for (const CacheCall& call : AllOperations()) {
    EXPECT_EQ(call.onComCache(comCache), E_FAIL) << call.name;
    EXPECT_TRUE(Traced(u"Invalid pointer m_pModuleCache\n.", kpl::Utf16FromUtf8("CTreeModDefPropertyCache::" + call.name)))
        << call.name;
  }
  // Starts as VARIANT_TRUE to show that the failing call leaves the caller's variable alone.
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(comCache.CachedChangesExist(&exists), E_FAIL);
  EXPECT_EQ(exists, VARIANT_TRUE);
  EXPECT_TRUE(Traced(u"Invalid pointer m_pModuleCache\n.", u"CTreeModDefPropertyCache::CachedChangesExist"));
}

TEST(TreeModDefPropertyCache, AnswersItsChangeStateAndIsNotReferenceCounted) {
  kpl::test::clearKplLog();
  CIModuleCache cache;
  CTreeModDefPropertyCache comCache(&cache);
  EXPECT_EQ(comCache.CachedChangesExist(nullptr), E_POINTER);
  EXPECT_TRUE(Traced(u"pChangeExist is null pointer\n.", u"CTreeModDefPropertyCache::CachedChangesExist"));
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(comCache.CachedChangesExist(&exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  // The edit goes to the cache directly, without a module. The COM object asks the cache at each
  // call, so its answer changes at once.
  cache.put_MinorRevision(1);
  EXPECT_EQ(comCache.CachedChangesExist(&exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);

  // Both identifiers give the same pointer, as COM's identity rule asks of IUnknown.
  for (const IID& iid : {IID_IUnknown, IID_ITreeModDefPropertyCache}) {
    void* found = nullptr;
    EXPECT_EQ(comCache.QueryInterface(iid, &found), S_OK);
    EXPECT_EQ(found, static_cast<ITreeModDefPropertyCache*>(&comCache));
  }
  // Starts non-null so that the check below proves a refused query clears the out pointer.
  void* other = &comCache;
  EXPECT_EQ(comCache.QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // Two queries have succeeded by now without a Release, so a real count would be higher than 2.
  // The fixed answers mean that references do not keep the object alive: whoever created it must
  // outlive its users, as the stack object does here.
  EXPECT_EQ(comCache.AddRef(), 2u);
  EXPECT_EQ(comCache.Release(), 1u);
}

// A COM cache whose answer to CachedChangesExist is chosen by the test.
class AnsweringComCache : public CTreeModDefPropertyCache {
 public:
  // The base is built without a cache, so the overridden method is the one to call on it.
  AnsweringComCache(HRESULT hr, VARIANT_BOOL answer) : m_hr(hr), m_answer(answer) {}
  // The answer is written even when the result is a failure, which lets a test check that the
  // wrapper looks at the HRESULT before it trusts the value.
  STDMETHODIMP CachedChangesExist(VARIANT_BOOL* changesExist) override {
    *changesExist = m_answer;
    return m_hr;
  }

 private:
  HRESULT m_hr;
  VARIANT_BOOL m_answer;
};

// The wrapper turns an HRESULT and a VARIANT_BOOL into a plain BOOL. VARIANT_TRUE is -1, so an
// answer of 1 is not equal to it and counts as no changes. A failed call also counts as no
// changes, but leaves a trace.
TEST(TreeModDefPropertyCacheWrapper, ReportsChangesOnlyForASucceedingTrueAnswer) {
  struct Case {
    const char* name;
    HRESULT hr;
    VARIANT_BOOL answer;
    BOOL expected;
    bool logged;
  };
  const Case cases[] = {
      {"true", S_OK, VARIANT_TRUE, TRUE, false},
      {"false", S_OK, VARIANT_FALSE, FALSE, false},
      {"answers 1", S_OK, 1, FALSE, false},
      {"call fails", E_FAIL, VARIANT_TRUE, FALSE, true},
  };
  for (const Case& c : cases) {
    // Cleared for each case, since an entry from an earlier case would satisfy the search.
    kpl::test::clearKplLog();
    AnsweringComCache comCache(c.hr, c.answer);
    CTreeModDefPropertyCacheWrapper wrapper(&comCache);
    EXPECT_EQ(wrapper.CachedChangesExist(), c.expected) << c.name;
    EXPECT_EQ(Traced(u"Failed to call CachedChangesExist", u"CTreeModDefPropertyCacheWrapper::CachedChangesExist"),
              c.logged)
        << c.name;
  }
}

TEST(TreeModDefPropertyCacheWrapper, WithoutACOMCacheEveryOperationFails) {
  CTreeModDefPropertyCacheWrapper wrapper;
  for (const CacheCall& call : AllOperations()) {
    // This message does not name the method, so the log must be emptied before each call for the
    // count of exactly one to belong to it.
    kpl::test::clearKplLog();
    EXPECT_EQ(call.onCache(wrapper), E_FAIL) << call.name;
    EXPECT_EQ(CountTraced(u"Error: Interface pointer check failed!"), 1u) << call.name;
  }
  // The BOOL form has no room for an error, so a wrapper without a COM cache reports no changes.
  EXPECT_FALSE(wrapper.CachedChangesExist());
}

}  // namespace
}  // namespace moddef_test
