// The project's look-ups by name, by address on a network and by UId answer what a walk of every module answers
// (the first in project order; by name also every module so named), after each way the modules' names, addresses
// and tree change.
#include <functional>
#include <string>
#include <vector>

#include "model_fixture.h"

namespace host::test {
namespace {

// Keeps one project alive through a list of changes and, after each one, compares its direct
// look-ups with predicates run over the module tree. Mismatches are gathered as text, so an empty
// string means agreement and a failure names the probe that went wrong. Later changes work on
// modules that earlier ones created, through pointers shared by the lambdas, so the order of the
// list matters.
class ProjectLookupTest : public ModelTest {
 protected:
  // A child of `drive` at `port`, attached; it is named after its port.
  Module* AttachChild(Module& drive, const char16_t* port) {
    // The port address is set before the child is added, so the drive receives a child that
    // already has its place. EXPECT is used here because ASSERT can only stand in a function that
    // returns void.
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(drive.CreateChildModule(1, 0, 0, &unknown), S_OK);
    CComPtr<ITopology> topology;
    CComPtr<IPort> port_;
    EXPECT_EQ(unknown->QueryInterface(&topology), S_OK);
    EXPECT_EQ(topology->get_Port(&port_), S_OK);
    EXPECT_EQ(port_->put_Address(CComBSTR(port)), S_OK);
    EXPECT_EQ(drive.AddChildModule(unknown), S_OK);
    // The child just added is taken to be the last one; a drive without children gives null, as
    // back() must not be called on an empty list.
    return drive.Children().empty() ? nullptr : drive.Children().back();
  }

  // Every look-up of the probes against the walk; what differs, one line each.
  std::string Disagreements() const {
    std::string out;
    const Project& project = *project_;
    for (const std::u16string name : {u"A", u"B", u"C", u"Br", u"G", u"3", u"4", u"Direct", u"Nope"}) {
      const Module* walked = project.FindModule([&](Module& m) { return m.working.name == name; });
      if (project.FindByName(name) != walked) out += "name " + Utf8(name) + "\n";
      std::vector<Module*> allWalked;
      // The predicate returns false for each module, so the walk does not stop at the first match
      // and collects them in project order.
      project.FindModule([&](Module& m) {
        if (m.working.name == name) allWalked.push_back(&m);
        return false;
      });
      // The vectors are compared element by element, so a wrong order or a missing module counts
      // as a difference too.
      if (project.ModulesNamed(name) != allWalked) out += "every module named " + Utf8(name) + "\n";
    }
    // The null entry stands for the controller's own network, whose modules have no parent.
    std::vector<const Module*> networks = {nullptr};
    for (Module* module : project.AllModules()) networks.push_back(module);
    for (const Module* parent : networks)
      for (const std::u16string address : {u"192.168.1.20", u"192.168.1.21", u"192.168.1.30", u"3", u"4", u"9"}) {
        const Module* walked =
            project.FindModule([&](Module& m) { return m.parent() == parent && m.working.address == address; });
        if (project.FindByAddress(parent, address) != walked)
          out += "address " + Utf8(address) + " under " + (parent ? Utf8(parent->working.name) : "the controller") + "\n";
      }
    // Counting through the numbers, not through the modules present, also probes UIds that no
    // module holds, where both sides must give null.
    for (LONG uid = 0; uid <= project.nextUId; ++uid) {
      const Module* walked = project.FindModule([&](Module& m) { return m.uid() == uid; });
      if (project.FindByUId(uid) != walked) out += "UId " + std::to_string(uid) + "\n";
    }
    return out;
  }
};

TEST_F(ProjectLookupTest, LookUpsAnswerAsAWalkOfEveryModuleAfterEachChange) {
  // The lambdas capture these by reference, so they are declared before the list. The raw pointers
  // own nothing and must not be dereferenced once the module list has been cleared.
  Module* a = nullptr;
  Module* b = nullptr;
  Module* bridge = nullptr;
  CComPtr<Module> direct;
  // An ASSERT that fails inside a lambda leaves only that lambda; the loop still compares the
  // look-ups and goes on to the next change.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"nothing yet", [] {}},
      {"modules added, one under a bridge at an address also taken on the controller's network",
       [&] {
         a = AddDrive(u"A", 142, u"192.168.1.20");
         b = AddDrive(u"B", 142, u"192.168.1.21");
         bridge = AddUnder(u"", u"Br", 12, u"192.168.1.30");
         AddUnder(u"Br", u"G", 12, u"192.168.1.20");
       }},
      {"children of both drives at port 3, both named 3 (the first in project order answers)",
       [&] {
         AttachChild(*a, u"3");
         AttachChild(*b, u"3");
       }},
      {"a drive renamed by the plug-in",
       [&] {
         CComPtr<IModule> module;
         // The rename goes through the COM interface, not the working layer: the drive added as B
         // must now answer to C.
         ASSERT_EQ(b->Unknown()->QueryInterface(&module), S_OK);
         ASSERT_EQ(module->put_UserName(CComBSTR(u"C")), S_OK);
       }},
      {"a child's port moved (its name follows)",
       [&] {
         CComPtr<IPort> port;
         CComPtr<ITopology> topology;
         // Only the port is written. The child of A moves from 3 to 4, which leaves the child of B
         // as the one at port 3.
         ASSERT_EQ(a->Children().at(0)->Unknown()->QueryInterface(&topology), S_OK);
         ASSERT_EQ(topology->get_Port(&port), S_OK);
         ASSERT_EQ(port->put_Address(CComBSTR(u"4")), S_OK);
       }},
      {"a child removed by the plug-in", [&] { ASSERT_EQ(b->RemoveChildModule(CComBSTR(u"3")), S_OK); }},
      {"a drive reverted to its committed layer (name and children as applied)", [&] { b->Revert(); }},
      {"a child deleted by the host", [&] { ASSERT_EQ(DeleteModule(*project_, *a->Children().at(0)), S_OK); }},
      {"a module under the bridge deleted",
       [&] { ASSERT_EQ(DeleteModule(*project_, *project_->FindByName(u"G")), S_OK); }},
      {"a module put into the list directly, named before",
       [&] {
         // This module enters by a plain push_back, after its UId, name and address are set, so
         // the look-ups must notice a change made to the list itself.
         direct = Module::Create(*project_, ModuleKind::Generic, Catalogue::Builtin().Find(12), nullptr);
         direct->SetUId(project_->TakeUId());
         direct->working.name = u"Direct";
         direct->working.address = u"192.168.1.21";
         project_->modules.push_back(direct);
       }},
      {"the list emptied directly and another module of an earlier name put in",
       [&] {
         project_->modules.clear();
         CComPtr<Module> again = Module::Create(*project_, ModuleKind::Generic, Catalogue::Builtin().Find(12), nullptr);
         again->SetUId(project_->TakeUId());
         again->working.name = u"A";
         again->working.address = u"192.168.1.20";
         project_->modules.push_back(again);
       }},
      {"the project closed", [&] { project_->Close(); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    EXPECT_EQ(Disagreements(), "") << "after: " << what;
  }
  EXPECT_NE(bridge, nullptr);
  // Clearing the list took this module out before the project was closed, so it is closed here
  // through the reference the test kept.
  if (direct) direct->Close();
}

}  // namespace
}  // namespace host::test
