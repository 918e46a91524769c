// The electronic keying choice: the choices the module supports with the keying string server's texts, what
// it selects from the property cache, what a choice writes and reports, and when it is enabled.
#include "controls_fixture.h"

namespace controls_test {
namespace {

using Texts = std::vector<std::string>;

// A module whose keying query answers a given array (or fails).
class KeyingModule final : public IModule3 {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    *object = iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IModule3 ? static_cast<IModule3*>(this)
                                                                                 : nullptr;
    return *object != nullptr ? S_OK : E_NOINTERFACE;
  }
  // The counts are constants: the tests keep the object on the stack, so no Release may delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // Builds a new array on each call, which passes to the caller. Its first index is lowerBound, so
  // ids {2, 0} with lowerBound 1 sit at indexes 1 and 2.
  STDMETHODIMP GetSupportedKeyingChoices(SAFEARRAY** keyingIds) override {
    SAFEARRAYBOUND bound{static_cast<ULONG>(ids.size()), lowerBound};
    *keyingIds = SafeArrayCreate(VT_I4, 1, &bound);
    for (size_t i = 0; i < ids.size(); ++i) {
      LONG index = lowerBound + static_cast<LONG>(i);
      SafeArrayPutElement(*keyingIds, &index, &ids[i]);
    }
    return S_OK;
  }
  STDMETHODIMP get_IsNewModule(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_CanChangeModuleDefinitionOnline(VARIANT_BOOL*) override { return E_NOTIMPL; }

  std::vector<LONG> ids;
  LONG lowerBound = 0;
};

// SetUp connects only the revision boxes to the dialog, so each test here calls InitDirectedCtrl
// for its keying box itself, once its module and faults are in place.
class KeyingComboTest : public ControlsTest {
 protected:
  LONG CachedKeying() {
    // Stays -1 if the read fails, so a failure cannot pass for one of the ids 0 to 2.
    LONG id = -1;
    dialog_.GetIModulePropertyCache()->get_KeyingID(&id);
    return id;
  }
};

TEST_F(KeyingComboTest, ListsTheModulesChoicesWithTheKeyingTexts) {
  EXPECT_EQ(keying_.InitDirectedCtrl(&dialog_), S_OK);
  EXPECT_EQ(Items(keying_), (Texts{"Exact Match=0", "Compatible Module=1", "Disable Keying=2"}));
  // Filling the box takes one query of the module, not one for each choice.
  EXPECT_EQ(HostCalls("IModule3.GetSupportedKeyingChoices"), 1u);
}

TEST_F(KeyingComboTest, ARefusedQueryListsAllThreeChoicesInItsOwnOrder) {
  FailNext("IModule3", "GetSupportedKeyingChoices", E_ACCESSDENIED);
  // The query's error is returned, yet the box has been filled.
  EXPECT_EQ(keying_.InitDirectedCtrl(&dialog_), E_ACCESSDENIED);
  // Compatible Module comes first here, where the module's own answer in the test above starts
  // with Exact Match, so the order tells the fallback from an answered list.
  EXPECT_EQ(Items(keying_), (Texts{"Compatible Module=1", "Exact Match=0", "Disable Keying=2"}));
}

TEST_F(KeyingComboTest, ListsTheElementsOfTheAnswerThatCanBeRead) {
  struct Case {
    std::vector<LONG> ids;
    LONG lowerBound;
    Texts items;
  };
  // Ids 0 and 1 keep their own texts, while the unknown 7 is listed as Disable Keying with data 2.
  // An empty array has the upper bound -1, so the walk takes no step and the box stays empty
  // without an error.
  const Case cases[] = {
      {{0, 2}, 0, {"Exact Match=0", "Disable Keying=2"}},
      {{1, 7}, 0, {"Compatible Module=1", "Disable Keying=2"}},
      // The walk runs from index 0 to the upper bound 2: index 0 lies below the array and is skipped.
      {{2, 0}, 1, {"Disable Keying=2", "Exact Match=0"}},
      {{}, 0, {}},
  };
  KeyingModule module;
  dialog_.module3 = &module;
  for (const Case& c : cases) {
    module.ids = c.ids;
    module.lowerBound = c.lowerBound;
    // A new box for each case, so that items of the case before cannot mix in.
    CElectronicKeyingComboBox box;
    ASSERT_TRUE(box.Create(CBS_DROPDOWNLIST | WS_CHILD, CRect(0, 0, 10, 10), &dialog_, 900));
    EXPECT_EQ(box.InitDirectedCtrl(&dialog_), S_OK);
    EXPECT_EQ(Items(box), c.items);
    box.DestroyWindow();
  }
  EXPECT_EQ(CElectronicKeyingComboBox().InitDirectedCtrl(static_cast<IModDefDirector*>(nullptr)), E_POINTER);
}

TEST_F(KeyingComboTest, FollowsTheCacheAndWritesOnlyAChangedChoice) {
  ASSERT_EQ(keying_.InitDirectedCtrl(&dialog_), S_OK);
  LONG selected = -1;
  // Filling the list selects nothing, so there is no id to read or to commit yet.
  EXPECT_EQ(keying_.GetSelectedKeyingId(&selected), E_FAIL);
  EXPECT_EQ(keying_.CommitSelection(), E_FAIL);

  ASSERT_EQ(dialog_.GetIModulePropertyCache()->put_KeyingID(1), S_OK);
  EXPECT_EQ(keying_.UpdateFromCache(), S_OK);
  EXPECT_EQ(Selected(keying_), "Compatible Module");
  // Drops what put_KeyingID left in the cache, so that CachedChangesExist below answers for the
  // user's choices alone.
  dialog_.GetIModulePropertyCache()->Revert();

  // Choosing the cached id writes nothing; another id is held in the cache and reported.
  Control(kKeyingId).select(u"Compatible Module");
  EXPECT_FALSE(dialog_.GetIModulePropertyCache()->CachedChangesExist()) << "the module's keying is 1 already";
  // The handler and the change mark follow the choice even though nothing was written.
  EXPECT_EQ(dialog_.calls, (Texts{"OnElecKeyingChange", "MarkChanged(TRUE, FALSE)"}));
  dialog_.calls.clear();
  Control(kKeyingId).select(u"Disable Keying");
  EXPECT_EQ(CachedKeying(), 2);
  EXPECT_TRUE(dialog_.GetIModulePropertyCache()->CachedChangesExist());
  EXPECT_EQ(dialog_.calls, (Texts{"OnElecKeyingChange", "MarkChanged(TRUE, FALSE)"}));
  EXPECT_EQ(HostCalls("IModule.put_KeyingID"), 0u) << "held back until the director applies";
}

TEST_F(KeyingComboTest, AnIdNotListedSelectsNothingAndTheStateIsStillUpdated) {
  KeyingModule module;
  module.ids = {0, 2};
  dialog_.module3 = &module;
  ASSERT_EQ(keying_.InitDirectedCtrl(&dialog_), S_OK);
  dialog_.allowProperties = FALSE;
  // The choices are 0 and 2, so keying 1 finds no item. The call fails but still disables the box,
  // because allowProperties is FALSE.
  EXPECT_EQ(keying_.UpdateFromCache(), E_FAIL) << "the module's keying 1 is not offered";
  EXPECT_EQ(keying_.GetCurSel(), -1);
  EXPECT_FALSE(Control(kKeyingId).enabled());
  dialog_.allowProperties = TRUE;
  dialog_.allowDefinition = FALSE;
  // Now the gates are swapped and the read itself fails: its error comes back, and the box is
  // enabled although the definition gate is closed.
  FailNext("IModule", "get_KeyingID", E_ACCESSDENIED);
  EXPECT_EQ(keying_.UpdateFromCache(), E_ACCESSDENIED);
  EXPECT_TRUE(Control(kKeyingId).enabled()) << "enabled exactly when module properties may change";
}

}  // namespace
}  // namespace controls_test
