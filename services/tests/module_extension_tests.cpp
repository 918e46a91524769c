// The extension base and the drive module object's sinks with stand-ins for the host's module and connections:
// attaching, the host's events reaching their callbacks by dispatch id, the connection sink list, and letting go
// of every sink (and every reference to a host object) at the end.
#include <string>
#include <vector>

#include "extension/DriveModuleMdlExt.h"
#include "host_fakes.h"
#include "host_library.h"

namespace {

using host_fakes::FakeConnection;
using host_fakes::FakeModule;

// The drive module object with every callback written down.
class ATL_NO_VTABLE RecordingExtension : public CDriveModuleMdlExt {
 public:
  // The overrides put their name and arguments into one log, so a test that compares the whole log
  // also notices a callback that came twice, in the wrong order or uninvited.
  void Callback_OnPreInit() override { Note("PreInit"); }
  void Callback_OnPostInit() override { Note("PostInit"); }
  void Callback_OnModuleEvent3() override { Note("Event3"); }
  void Callback_OnAcquireTypeDefinition() override { Note("AcquireTypeDefinition"); }
  void Callback_OnModuleEvent5() override { Note("Event5"); }
  void Callback_OnPostTypeDefinitionChange() override { Note("PostTypeDefinitionChange"); }
  void Callback_OnPreApply() override { Note("PreApply"); }
  void Callback_OnPostApply() override { Note("PostApply"); }
  void Callback_OnValidate() override { Note("Validate"); }
  void Callback_OnModuleEvent10(LONG value) override { Note("Event10(" + std::to_string(value) + ")"); }
  void Callback_OnNewConnection(LONG index) override {
    Note("NewConnection(" + std::to_string(index) + ")");
    // This is the one override that goes on to the base, because the base method advises the
    // connection's sink and stores it. Without the call the event would be logged and the sink
    // list would stay empty.
    CDriveModuleMdlExt::Callback_OnNewConnection(index);
  }
  void Callback_OnComponentChanged(LONG mask) override { Note("ComponentChanged(" + std::to_string(mask) + ")"); }
  void Callback_OnModuleEvent13() override { Note("Event13"); }
  void Callback_OnModuleEvent14(LONG value) override { Note("Event14(" + std::to_string(value) + ")"); }
  void Callback_OnChildComponentChanged(LONG child, LONG mask) override {
    Note("ChildComponentChanged(" + std::to_string(child) + "," + std::to_string(mask) + ")");
  }
  void Callback_OnInputTagInit(LONG index, LONG value) override {
    Note("InputTagInit(" + std::to_string(index) + "," + std::to_string(value) + ")");
  }
  void Callback_OnOutputTagInit(LONG index, LONG value) override {
    Note("OutputTagInit(" + std::to_string(index) + "," + std::to_string(value) + ")");
  }

  IUnknown* UnkModule() const { return m_pUnkModule; }
  IHostModule* HostModule() const { return m_pModule; }
  IXMLDOMNode* ObjectDefines() const { return m_spCIPObjectDefines; }
  // Which connection indexes hold a sink ("-" for an empty entry).
  std::string ConnectionSlots() const {
    std::string slots;
    // One character for each index: "--S" is a list of three entries in which only connection 2
    // has a sink.
    for (auto* sink : m_ConnectionSinks) slots += sink != nullptr ? "S" : "-";
    return slots;
  }

  std::vector<std::string>* log = nullptr;  // outlives the object

 private:
  void Note(std::string text) {
    // The log can be null: the attach test creates fresh extensions and gives them none.
    if (log != nullptr) log->push_back(std::move(text));
  }
};

// Gives null when the parser cannot be created or the text does not load, so callers check the
// result before they use it. The element stays usable after the local document pointer is gone,
// and its owner document can still be asked for.
CComPtr<IXMLDOMElement> RootOf(const char16_t* xml) {
  CComPtr<IXMLDOMDocument> document;
  CComPtr<IXMLDOMElement> root;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (SUCCEEDED(document.CoCreateInstance(CLSID_DOMDocument40)) &&
      SUCCEEDED(document->loadXML(CComBSTR(xml), &loaded)) && loaded == VARIANT_TRUE)
    document->get_documentElement(&root);
  return root;
}

class ModuleExtensionTest : public olbrecht_test::WithHostTypeLibrary {
 protected:
  void SetUp() override {
    WithHostTypeLibrary::SetUp();
    for (auto& connection : connections_) module_.connections.push_back(&connection);
    ASSERT_EQ(CComObject<RecordingExtension>::CreateInstance(&extension_), S_OK);
    // CreateInstance hands out an object with a reference count of 0. This reference is the
    // fixture's own, and the Release in ReleaseExtension or TearDown is what destroys the object.
    extension_->AddRef();
    extension_->log = &log_;
    moduleXml_ = RootOf(u"<Module Name=\"Drive1\"/>");
    ASSERT_NE(moduleXml_, nullptr);
  }
  void TearDown() override {
    if (extension_ != nullptr) extension_->Release();
    // Released by hand, since the member's destructor would run only after the base class has
    // finished its TearDown.
    moduleXml_.Release();
    WithHostTypeLibrary::TearDown();
  }

  HRESULT Attach() { return extension_->AttachModule(module_.Unknown(), moduleXml_); }
  // Lets the extension go; afterwards no sink is left on any host object and every reference came back.
  void ReleaseExtension() {
    extension_->Release();
    extension_ = nullptr;
  }
  void ExpectNothingLeft() {
    EXPECT_EQ(module_.moduleEvents.SinkCount(), 0u);
    EXPECT_EQ(module_.compositeEvents.SinkCount(), 0u);
    // A fake that nobody else holds has a count of 1, so a higher number is a reference the
    // extension did not give back. Call this after ReleaseExtension: an attached extension still
    // has its sinks.
    EXPECT_EQ(module_.refs, 1u);
    for (auto& connection : connections_) {
      EXPECT_EQ(connection.events.SinkCount(), 0u);
      EXPECT_EQ(connection.refs, 1u);
    }
  }

  FakeModule module_;
  FakeConnection connections_[3];
  CComObject<RecordingExtension>* extension_ = nullptr;
  CComPtr<IXMLDOMElement> moduleXml_;
  std::vector<std::string> log_;
};

TEST_F(ModuleExtensionTest, AttachAdvisesTheModuleSinkAndForAModuleWithChildrenTheCompositeSink) {
  for (bool composite : {true, false}) {
    SCOPED_TRACE(composite ? "composite" : "plain");
    module_.composite = composite;
    ASSERT_EQ(Attach(), S_OK);
    EXPECT_EQ(extension_->UnkModule(), module_.Unknown());
    EXPECT_EQ(extension_->HostModule(), static_cast<IHostModule*>(&module_));
    EXPECT_EQ(module_.moduleEvents.SinkCount(), 1u);
    EXPECT_EQ(module_.compositeEvents.SinkCount(), composite ? 1u : 0u);
    EXPECT_EQ(module_.refs, 1u);  // the module is kept without a reference
    ReleaseExtension();
    ExpectNothingLeft();
    // The next round needs an extension that has never been attached, and TearDown releases
    // whichever one is left.
    ASSERT_EQ(CComObject<RecordingExtension>::CreateInstance(&extension_), S_OK);
    extension_->AddRef();
  }
}

TEST_F(ModuleExtensionTest, FailedAttachReturnsTheQueryResultAndAdvisesNothing) {
  CComPtr<IXMLDOMNode> text;  // a node that is no element
  CComPtr<IXMLDOMDocument> document;
  ASSERT_EQ(moduleXml_->get_ownerDocument(&document), S_OK);
  // A document node answers IXMLDOMNode but is not an element, so the attach gets past the module
  // pointer and fails at the query for the element.
  ASSERT_EQ(document->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&text)), S_OK);
  EXPECT_EQ(extension_->AttachModule(module_.Unknown(), text), E_NOINTERFACE);
  EXPECT_EQ(extension_->UnkModule(), module_.Unknown());  // stored before the failing query
  EXPECT_EQ(module_.moduleEvents.SinkCount(), 0u);

  module_.answersHostModule = false;
  EXPECT_EQ(Attach(), E_NOINTERFACE);
  EXPECT_EQ(module_.moduleEvents.SinkCount(), 0u);
  EXPECT_EQ(extension_->AttachModule(nullptr, moduleXml_), E_POINTER);
  ReleaseExtension();
  ExpectNothingLeft();
}

TEST_F(ModuleExtensionTest, ObjectDefinitionsAreTheRootOfTheDefinitionsDocumentWhenItHasThatName) {
  CComPtr<IXMLDOMElement> defines = RootOf(u"<CIPObjectDefines><Object Class=\"1\"/></CIPObjectDefines>");
  ASSERT_EQ(extension_->AttachModuleWithDefinitions(module_.Unknown(), moduleXml_, defines), S_OK);
  CComBSTR name;
  ASSERT_NE(extension_->ObjectDefines(), nullptr);
  extension_->ObjectDefines()->get_nodeName(&name);
  EXPECT_EQ(std::u16string(name), u"CIPObjectDefines");
  EXPECT_EQ(module_.moduleEvents.SinkCount(), 1u);

  CComPtr<IXMLDOMElement> other = RootOf(u"<Definitions/>");
  EXPECT_EQ(extension_->AttachModuleWithDefinitions(module_.Unknown(), moduleXml_, other), S_OK);
  // A root with another name does not fail the attach; it only clears the definitions kept from
  // the attach before.
  EXPECT_EQ(extension_->ObjectDefines(), nullptr);
}

TEST_F(ModuleExtensionTest, ExtensionOptionIsFalseAndLocaleIsAccepted) {
  EXPECT_EQ(extension_->GetExtensionOption(nullptr), E_INVALIDARG);
  VARIANT_BOOL option = VARIANT_TRUE;
  EXPECT_EQ(extension_->GetExtensionOption(&option), S_OK);
  EXPECT_EQ(option, VARIANT_FALSE);
  // The plug-in's application object does not switch locales: accepted without a change.
  EXPECT_EQ(extension_->put_LocaleID(1031), S_OK);
  // All four host interfaces are one pointer.
  CComPtr<IExtensionComponent2> second;
  CComPtr<IExtensionComponent5> fifth;
  ASSERT_EQ(extension_->QueryInterface(IID_IExtensionComponent2, reinterpret_cast<void**>(&second)), S_OK);
  ASSERT_EQ(extension_->QueryInterface(IID_IExtensionComponent5, reinterpret_cast<void**>(&fifth)), S_OK);
  EXPECT_EQ(static_cast<IExtensionComponent2*>(fifth.p), second.p);
}

TEST_F(ModuleExtensionTest, EveryHostEventReachesItsCallbackByDispatchId) {
  ASSERT_EQ(Attach(), S_OK);
  struct Case {
    DISPID id;
    std::vector<LONG> args;
    const char* callback;
  };
  // Id 11 is left out because it changes the sink list and has tests of its own. Ids 1, 2 and 5
  // carry an argument that their callbacks do not take. The mask 0x200010 is logged in decimal:
  // 2097152 + 16 = 2097168.
  const Case cases[] = {
      {1, {0}, "PreInit"},
      {2, {0}, "PostInit"},
      {3, {}, "Event3"},
      {4, {}, "AcquireTypeDefinition"},
      {5, {0}, "Event5"},
      {6, {}, "PostTypeDefinitionChange"},
      {7, {}, "PreApply"},
      {8, {}, "PostApply"},
      {9, {}, "Validate"},
      {10, {77}, "Event10(77)"},
      {12, {0x200010}, "ComponentChanged(2097168)"},
      {13, {}, "Event13"},
      {14, {-3}, "Event14(-3)"},
  };
  for (const Case& c : cases) {
    log_.clear();
    std::vector<CComVariant> args(c.args.begin(), c.args.end());
    EXPECT_EQ(module_.moduleEvents.Fire(c.id, args.data(), static_cast<UINT>(args.size())), 1u);
    EXPECT_EQ(log_, std::vector<std::string>{c.callback}) << "event " << c.id;
  }
  log_.clear();
  // Ids count for each event source separately: 1 is PreInit from the module and a child's change
  // from the composite source. The first argument is the child, the second the mask, 0x20 = 32.
  EXPECT_EQ(module_.compositeEvents.FireEvent(1, 5L, 0x20L), 1u);
  EXPECT_EQ(module_.moduleEvents.FireEvent(99, 1L), 1u);  // an id the host does not define: accepted, ignored
  EXPECT_EQ(log_, std::vector<std::string>{"ChildComponentChanged(5,32)"});
}

TEST_F(ModuleExtensionTest, NewConnectionZeroStartsTheSinkListAnew) {
  ASSERT_EQ(Attach(), S_OK);
  for (LONG index : {0L, 1L, 2L}) module_.moduleEvents.FireEvent(11, index);
  EXPECT_EQ(extension_->ConnectionSlots(), "SSS");
  for (auto& connection : connections_) EXPECT_EQ(connection.events.SinkCount(), 1u);

  // Index 0 empties the whole list before connection 0 is advised again, so "SSS" shrinks to "S"
  // and connections 1 and 2 lose their sinks until the host announces them anew.
  module_.moduleEvents.FireEvent(11, 0L);
  EXPECT_EQ(extension_->ConnectionSlots(), "S");
  EXPECT_EQ(connections_[0].events.SinkCount(), 1u);  // the old sink went, the new one came
  EXPECT_EQ(connections_[1].events.SinkCount(), 0u);
  EXPECT_EQ(connections_[2].events.SinkCount(), 0u);

  log_.clear();
  connections_[0].events.FireEvent(1, 0L, 0L);
  connections_[1].events.FireEvent(2, 1L, 0L);  // no sink any more
  EXPECT_EQ(log_, std::vector<std::string>{"InputTagInit(0,0)"});
}

TEST_F(ModuleExtensionTest, FirstNewConnectionBeyondZeroLeavesEmptyEntriesBefore) {
  ASSERT_EQ(Attach(), S_OK);
  module_.moduleEvents.FireEvent(11, 2L);
  EXPECT_EQ(extension_->ConnectionSlots(), "--S");
  // Emptying the list has to step over the two empty entries and still unadvise the sink at index
  // 2.
  module_.moduleEvents.FireEvent(11, 0L);
  EXPECT_EQ(extension_->ConnectionSlots(), "S");
  EXPECT_EQ(connections_[2].events.SinkCount(), 0u);
  EXPECT_EQ(connections_[2].refs, 1u);
}

TEST_F(ModuleExtensionTest, SinkReplacedAtItsIndexIsLetGoOf) {
  ASSERT_EQ(Attach(), S_OK);
  module_.moduleEvents.FireEvent(11, 1L);
  // The second event finds a sink at index 1. If that one were only overwritten and not unadvised,
  // the connection would count two sinks and each tag event would be logged twice.
  module_.moduleEvents.FireEvent(11, 1L);
  EXPECT_EQ(connections_[1].events.SinkCount(), 1u);
  log_.clear();
  connections_[1].events.FireEvent(2, 1L, 0L);
  EXPECT_EQ(log_, std::vector<std::string>{"OutputTagInit(1,0)"});  // once, not twice
}

TEST_F(ModuleExtensionTest, ConnectionTheModuleLacksGetsNoSink) {
  ASSERT_EQ(Attach(), S_OK);
  // The module has three connections, so 5 is past the end and -1 before the start. Both are
  // refused before the list grows, which is why it stays empty and gets no "-" entries.
  EXPECT_FALSE(extension_->AdviseConnectionEvents(5));
  EXPECT_FALSE(extension_->AdviseConnectionEvents(-1));
  EXPECT_EQ(extension_->ConnectionSlots(), "");
}

TEST_F(ModuleExtensionTest, SecondAttachToTheSameModuleKeepsOneSinkOfEachKind) {
  ASSERT_EQ(Attach(), S_OK);
  ASSERT_EQ(Attach(), S_OK);
  // Attaching again must not add a second sink, or each host event would reach its callback twice.
  // The fake module has children unless a test says otherwise, hence the composite sink.
  EXPECT_EQ(module_.moduleEvents.SinkCount(), 1u);
  EXPECT_EQ(module_.compositeEvents.SinkCount(), 1u);
  log_.clear();
  module_.moduleEvents.FireEvent(7);
  module_.compositeEvents.FireEvent(1, 3L, 0x10L);
  EXPECT_EQ(log_, (std::vector<std::string>{"PreApply", "ChildComponentChanged(3,16)"}));
  ReleaseExtension();
  ExpectNothingLeft();
}

TEST_F(ModuleExtensionTest, ReleaseUnadvisesEverySinkAndNothingReachesTheObjectOnItsWayOut) {
  ASSERT_EQ(Attach(), S_OK);
  for (LONG index : {0L, 1L, 2L}) module_.moduleEvents.FireEvent(11, index);
  // The host fires while the extension unadvises: by then no sink has an owner any more.
  module_.onFindConnectionPoint = [this] {
    // The hook runs whenever a connection point is looked up, which the extension does to
    // unadvise, so these events arrive in the middle of its release. One event is fired at each
    // kind of sink, and none may reach a callback of the object being destroyed.
    module_.moduleEvents.FireEvent(7);
    module_.compositeEvents.FireEvent(1, 1L, 0x20L);
    connections_[2].events.FireEvent(1, 2L, 0L);
  };
  log_.clear();
  ReleaseExtension();
  module_.onFindConnectionPoint = nullptr;
  // The streamed text is evaluated only if the check fails, so front() is not called on an empty
  // log.
  EXPECT_TRUE(log_.empty()) << log_.front();
  ExpectNothingLeft();
  // Events after the end reach no sink at all.
  EXPECT_EQ(module_.moduleEvents.FireEvent(7), 0u);
}

}  // namespace
