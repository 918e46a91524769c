// The host's interfaces keep the slot positions the deliverables rely on: a slot number counts IUnknown's three
// and, for dual interfaces, IDispatch's four methods. IUnknown's virtual destructor takes two more entries on
// this ABI, which sit before every interface's own methods, so entry = slot + 2.
#include <gtest/gtest.h>

#include <cstring>

#include "host/Host.h"

namespace {

// The vtable entry a pointer to a virtual member function names (Itanium ABI: 1 + byte offset).
template <class F>
long EntryOf(F member) {
  // On this ABI a pointer to member function is two words: the function part, then the adjustment
  // to `this`. The copy below fills both from `member`, so a representation of another size must
  // stop the build instead of being read past its end or cut short.
  static_assert(sizeof(F) == 2 * sizeof(ptrdiff_t));
  ptrdiff_t words[2];
  // The language has no cast from a member pointer to an integer, so its bytes are copied out.
  std::memcpy(words, &member, sizeof words);
  // With 8-byte pointers, entry 9 is held as 1 + 9 * 8 = 73, and (73 - 1) / 8 gives 9 back. This
  // holds for virtual members only: for others the first word is the function's address, and the
  // result means nothing.
  return static_cast<long>((words[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}

constexpr long kDestructorEntries = 2;
// Right only for methods that come after the destructor's entries. Entry 5 becomes slot 3, the
// first after IUnknown's three; entry 9 becomes slot 7, the first after IDispatch's four as well.
long Slot(long entry) { return entry - kDestructorEntries; }

TEST(InterfaceLayout, GivenSlotsHold) {
  struct Case {
    const char* name;
    long slot;
    long expected;
  };
  // The expected slots are literals, not derived from the declarations, so a virtual method
  // inserted, removed or moved ahead of a listed one shifts its computed slot and fails its row.
  const Case cases[] = {
      {"IModule.get_CatalogNumber", Slot(EntryOf(&IModule::get_CatalogNumber)), 7},
      {"IModule.get_ProductType", Slot(EntryOf(&IModule::get_ProductType)), 11},
      {"IModule.get_ProductCode", Slot(EntryOf(&IModule::get_ProductCode)), 12},
      {"IModule.get_UserName", Slot(EntryOf(&IModule::get_UserName)), 13},
      {"IModule.get_ConnectionInterface", Slot(EntryOf(&IModule::get_ConnectionInterface)), 33},
      {"IModule.get_ConfigTagInterface", Slot(EntryOf(&IModule::get_ConfigTagInterface)), 42},
      {"IHostModule.get_ConfigScript", Slot(EntryOf(&IHostModule::get_ConfigScript)), 63},
      {"IModule2.get_ModuleUId", Slot(EntryOf(&IModule2::get_ModuleUId)), 38},
      {"IModule2.ImportAll", Slot(EntryOf(&IModule2::ImportAll)), 42},
      {"IModuleInternal.get_InstanceXML", Slot(EntryOf(&IModuleInternal::get_InstanceXML)), 20},
      {"IModuleInternal.get_NewModule", Slot(EntryOf(&IModuleInternal::get_NewModule)), 22},
      {"IModuleInternal.get_Controller", Slot(EntryOf(&IModuleInternal::get_Controller)), 24},
      {"IModuleProfile2.get_ViewConnector", Slot(EntryOf(&IModuleProfile2::get_ViewConnector)), 25},
      {"ICompositeModule.RemoveChildModule", Slot(EntryOf(&ICompositeModule::RemoveChildModule)), 9},
      {"ICompositeModule.EnumerateChildren", Slot(EntryOf(&ICompositeModule::EnumerateChildren)), 10},
      {"ITopology.get_Module", Slot(EntryOf(&ITopology::get_Module)), 10},
      {"IPort2.IsValidENetAddress", Slot(EntryOf(&IPort2::IsValidENetAddress)), 10},
      {"IExtendedProperties.ImmediateApply", Slot(EntryOf(&IExtendedProperties::ImmediateApply)), 10},
      {"IConfigScript.DeleteScript", Slot(EntryOf(&IConfigScript::DeleteScript)), 10},
      {"IConfigScript.DeleteSignature", Slot(EntryOf(&IConfigScript::DeleteSignature)), 13},
      {"ITypeDefinition.put_ConfigID", Slot(EntryOf(&ITypeDefinition::put_ConfigID)), 17},
      {"IConfigurableCIPKey2.get_CompatibleModule", Slot(EntryOf(&IConfigurableCIPKey2::get_CompatibleModule)), 21},
      {"IModuleDefinitionApply.ApplyTypeDefinition",
       Slot(EntryOf(&IModuleDefinitionApply::ApplyTypeDefinition)), 7},
      {"IExtensionComponent5.put_LocaleID", Slot(EntryOf(&IExtensionComponent5::put_LocaleID)), 10},
      {"IValidate.CheckValidationArgument", Slot(EntryOf(&IValidate::CheckValidationArgument)), 8},
      {"IOutputWindow.Write", Slot(EntryOf(&IOutputWindow::Write)), 5},
      {"IProfileServices.Apply", Slot(EntryOf(&IProfileServices::Apply)), 3},
      {"IStringServer.put_ShowAccelerators", Slot(EntryOf(&IStringServer::put_ShowAccelerators)), 8},
  };
  // EXPECT, not ASSERT, so one run reports every row that moved.
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

TEST(InterfaceLayout, SharedIdentifierOfModuleAndPortInterfaces) {
  // With one identifier for both, QueryInterface cannot tell which of the two a caller means: the
  // object asked decides.
  EXPECT_EQ(IID_IModule2, IID_IPort2);
  EXPECT_NE(IID_IPort, IID_IPort2);
}

}  // namespace
