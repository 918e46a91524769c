// The host objects that hang off a module: its type definition (current, live, or an editing copy), its
// connections and their tags, its upstream port, its configuration script with scripts and messages, and the
// CIP key of a child module.
#pragma once
#include "Module.h"

namespace host {

// Base of the objects that depend on a module: registered with it, cut off when it closes.
class DependentBase : public ModuleDependent {
 public:
  // The pointer is cleared before the module is told. If unregistering leads back here, or the
  // object is destroyed later, m_module is already null and no second unregistering takes place.
  // The object itself lives on for as long as clients hold references.
  void Detach() override {
    Module* module = m_module;
    m_module = nullptr;
    if (module != nullptr) module->UnregisterDependent(this);
  }

 protected:
  // Registration happens in the constructor, so no dependent of a living module can miss its
  // closing. A null module gives an object that is detached from the start.
  explicit DependentBase(Module* module) : m_module(module) {
    if (m_module != nullptr) m_module->RegisterDependent(this);
  }
  // Unregistering here keeps the module from calling Detach on a destroyed object. The destructor
  // is protected and not virtual, so nobody can delete an object through this base; the final
  // classes destroy themselves.
  ~DependentBase() {
    if (m_module != nullptr) m_module->UnregisterDependent(this);
  }
  // Describe() of the derived classes builds on this, so log texts still work after the module has
  // closed.
  std::string Owner() const { return m_module != nullptr ? m_module->Describe() : std::string("detached"); }
  // A plain pointer that keeps nothing alive. It is null after Detach, so methods of the derived
  // classes must test it before use.
  Module* m_module;
};

// Module asks for ITypeDefinitionInternal2 to tell definitions made by the host from foreign ones
// before it uses an ITypeDefinition pointer as this class. That interface must therefore stay
// reachable through QueryInterface.
class TypeDefinitionObject final : public ITypeDefinition,
                                   public ITypeDefinitionInternal2,
                                   public HostErrorInfo<TypeDefinitionObject>,
                                   public DependentBase {
 public:
  // The live current type definition of `module`, or a copy of `state`.
  static CComPtr<TypeDefinitionObject> Live(Module* module);
  // The state ends up in a member held by value, so the argument may be a temporary, as it is in
  // GetEditableTypeDefinition.
  static CComPtr<TypeDefinitionObject> Copy(Module* module, const TypeDefinitionState& state);

  // After Detach the module pointer is null and no longer matches, so a copy that outlived its
  // module is refused by SetEditedTypeDefinition and ApplyTypeDefinition.
  bool IsCopyOf(const Module* module) const { return !m_live && m_module == module; }
  bool IsLiveOf(const Module* module) const { return m_live && m_module == module; }
  // Returned by value, so the caller can keep the state or apply it while this object goes on
  // changing.
  TypeDefinitionState State() const;

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  HOST_REFCOUNT()
  HOST_NO_DISPATCH()
  STDMETHODIMP get_Fields(SAFEARRAY** names, SAFEARRAY** keys) override;
  STDMETHODIMP GetFieldChoices(BSTR key, SAFEARRAY** texts) override;
  STDMETHODIMP get_FieldChoice(BSTR key, LONG* index) override;
  STDMETHODIMP put_FieldChoice(BSTR key, LONG index) override;
  STDMETHODIMP get_MajorRevision(LONG* value) override;
  STDMETHODIMP put_MajorRevision(LONG value) override;
  STDMETHODIMP get_ConfigID(LONG* value) override;
  STDMETHODIMP put_ConfigID(LONG value) override;
  // The word "copy" in the log separates an editing copy from the live definition of the same
  // module.
  std::string Describe() const { return "type definition" + std::string(m_live ? "" : " copy") + " of " + Owner(); }
  InterfaceTable Interfaces();
  HOST_RESERVED(ITypeDefinition, 13)
  HOST_RESERVED(ITypeDefinition, 14)
  HOST_RESERVED(ITypeDefinition, 15)

 private:
  // Private, so that objects are made through Live and Copy, which return them in a smart pointer.
  TypeDefinitionObject(Module* module, bool live) : DependentBase(module), m_live(live) {}
  TypeDefinitionState* Target();
  // Null once the object is detached, so callers need a check here as well as on the module.
  const ModuleType* Type() const { return m_module != nullptr ? m_module->type() : nullptr; }
  int FieldIndex(BSTR key) const;
  // The choices of field `field` offered given the current choices of the fields before it.
  std::vector<LONG> Offered(const TypeDefinitionState& state, size_t field) const;
  // Separates the two uses of the class. Copies pass the IsCopyOf test, while Module recognises
  // its live definition by comparing addresses.
  bool m_live;
  TypeDefinitionState m_copy;
};

// Declared ahead because ConnectionObject has smart pointers to tags, and the tag class follows
// it.
class TagObject;

class ConnectionObject final : public IConnection,
                               public IConnection3,
                               public IConnectionPointContainer,
                               public HostErrorInfo<ConnectionObject>,
                               public DependentBase {
 public:
  static CComPtr<ConnectionObject> Create(Module* module, LONG index);
  LONG index() const { return m_index; }
  // This replaces the base version, so the step that clears m_module and unregisters runs for a
  // connection only if the override calls it.
  void Detach() override;
  size_t Fire(DISPID id, LONG a, LONG b);
  size_t SinkCount() const { return m_events.SinkCount(); }
  std::string Describe() const { return "connection " + Num(m_index) + " of " + Owner(); }
  InterfaceTable Interfaces();

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  HOST_REFCOUNT()
  HOST_NO_DISPATCH()
  STDMETHODIMP get_InputTagInterface(ITag** tag) override;
  STDMETHODIMP get_OutputTagInterface(ITag** tag) override;
  STDMETHODIMP get_RPI(LONG* value) override;
  STDMETHODIMP put_RPI(LONG value) override;
  STDMETHODIMP GetRPIRange(LONG* low, LONG* high) override;
  STDMETHODIMP get_Name(BSTR* name) override;
  STDMETHODIMP get_Index(LONG* index) override;
  STDMETHODIMP get_EtherNetUnicast(VARIANT_BOOL* value) override;
  STDMETHODIMP put_EtherNetUnicast(VARIANT_BOOL value) override;
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // The default RPI in ConnectionSettings, 20000, lies between these bounds; a change to either
  // bound must keep it inside.
  static constexpr LONG kRpiLow = 1000;
  static constexpr LONG kRpiHigh = 750000;

 private:
  ConnectionObject(Module* module, LONG index) : DependentBase(module), m_index(index) {}
  // Looked up when needed and not stored: the settings are elements of a vector in the working
  // layer, and a kept pointer would dangle once that vector is resized or replaced.
  ConnectionSettings* Settings() const;
  LONG m_index;
  // The connection point is a member, so sinks are registered per connection object and live no
  // longer than it does.
  kpl::com::ConnectionPoint m_events{DIID_DPSConnectionExtensionEvents};
  // The connection holds its tags by reference. A tag holds just the module pointer, a kind and an
  // index, with no reference back, so no cycle arises that would keep both alive.
  CComPtr<TagObject> m_input;
  CComPtr<TagObject> m_output;
};

// A tag of a module: input or output of a connection, or the configuration tag.
class TagObject final : public ITag, public ITagInitialize, public HostErrorInfo<TagObject>, public DependentBase {
 public:
  enum class Kind { Input, Output, Config };
  // The connection number has a meaning for input and output tags. Module passes -1 with
  // Kind::Config.
  static CComPtr<TagObject> Create(Module* module, Kind kind, LONG connection);
  std::u16string Name() const;
  std::u16string TypeName() const;
  std::string Describe() const { return "tag " + Utf8(Name()) + " of " + Owner(); }
  InterfaceTable Interfaces();

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  HOST_REFCOUNT()
  HOST_NO_DISPATCH()
  STDMETHODIMP get_Name(BSTR* name) override;
  STDMETHODIMP get_DataTypeName(BSTR* name) override;
  STDMETHODIMP ExportDataTypes(BSTR* xml) override;
  STDMETHODIMP ExportValue(BSTR* text) override;
  STDMETHODIMP BeginDataTypeImport() override;
  STDMETHODIMP ImportDataType(BSTR dataTypeXml) override;
  STDMETHODIMP ImportValue(BSTR text, LONG flags) override;

 private:
  TagObject(Module* module, Kind kind, LONG connection) : DependentBase(module), m_kind(kind), m_connection(connection) {}
  ConnectionSettings* Settings() const;
  Kind m_kind;
  // A number and not a pointer to the ConnectionObject, so a tag that a client still holds does
  // not depend on that object's lifetime.
  LONG m_connection;
};

// A module's upstream port.
class PortObject final : public IPort2, public HostErrorInfo<PortObject>, public DependentBase {
 public:
  // Module::get_Port makes the object once and keeps it, so clients of one module share it.
  static CComPtr<PortObject> Create(Module* module);
  std::string Describe() const { return "port of " + Owner(); }
  InterfaceTable Interfaces();
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  HOST_REFCOUNT()
  HOST_NO_DISPATCH()
  STDMETHODIMP get_Address(BSTR* address) override;
  STDMETHODIMP put_Address(BSTR address) override;
  STDMETHODIMP get_PortType(BSTR* type) override;
  STDMETHODIMP IsValidENetAddress(BSTR address, VARIANT_BOOL* valid) override;

 private:
  explicit PortObject(Module* module) : DependentBase(module) {}
};

// A holder's configuration script.
class ConfigScriptObject final : public IConfigScript, public HostErrorInfo<ConfigScriptObject>, public DependentBase {
 public:
  // Module makes a new one for each request. Two of them for the same module have no separate
  // state to get out of step.
  static CComPtr<ConfigScriptObject> Create(Module* module);
  std::string Describe() const { return "configuration script of " + Owner(); }
  InterfaceTable Interfaces();
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  HOST_REFCOUNT()
  HOST_NO_DISPATCH()
  STDMETHODIMP GetScript(LONG id, IUnknown** script) override;
  STDMETHODIMP CreateScript(LONG kind, LONG id, IUnknown** script) override;
  STDMETHODIMP GetScriptIds(SAFEARRAY** ids) override;
  STDMETHODIMP DeleteScript(LONG id) override;
  STDMETHODIMP CreateSignature(LONG id, LONG bits, ULONG size, const BYTE* bytes) override;
  STDMETHODIMP GetSignature(LONG id, LONG* bits, ULONG* size, BYTE** bytes) override;
  STDMETHODIMP DeleteSignature(LONG id) override;

 private:
  explicit ConfigScriptObject(Module* module) : DependentBase(module) {}
};

// One script: its messages.
class ScriptObject final : public IConfigScriptMessageList, public HostErrorInfo<ScriptObject>, public DependentBase {
 public:
  static CComPtr<ScriptObject> Create(Module* module, LONG id);
  std::string Describe() const { return "script " + Num(m_id) + " of " + Owner(); }
  InterfaceTable Interfaces();
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  HOST_REFCOUNT()
  HOST_NO_DISPATCH()
  STDMETHODIMP AppendImmediateData(BYTE service, BYTE pathSize, const BYTE* path, BYTE dataSize,
                                   const BYTE* data) override;
  STDMETHODIMP AppendDelay(LONG milliseconds) override;
  // The sizes are BYTEs, so one message takes at most 255 bytes of path and 255 bytes of data.
  STDMETHODIMP AppendSetSignature(BYTE service, BYTE pathSize, const BYTE* path, BYTE dataSize, const BYTE* data,
                                  LONG signatureIndex) override;
  STDMETHODIMP EnumerateScript(SAFEARRAY** messages) override;

 private:
  ScriptObject(Module* module, LONG id) : DependentBase(module), m_id(id) {}
  // The object stores the script's id and not a pointer, because the script lives in a map of the
  // module's layer, where deleting the entry would leave a stored pointer dangling.
  ScriptData* Script() const;
  // The script's text for the log; script 50 (the safety password) is masked.
  std::string Bytes(const BYTE* bytes, size_t size) const;
  LONG m_id;
};

// Creates the read-only object of one script message.
CComPtr<IUnknown> CreateMessageObject(const ScriptMessage& message);

// The CIP key of a child module (a tear-off: its references are the module's).
class CipKeyTearOff final : public IConfigurableCIPKey2 {
 public:
  // The module must not be null: the IUnknown methods below forward to it without a test.
  explicit CipKeyTearOff(Module* module) : m_module(module) {}
  // Queries go to the module, so a client that asks the key and the module for IUnknown gets the
  // same identity, as COM requires.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return m_module->QueryInterface(iid, object); }
  STDMETHODIMP_(ULONG) AddRef() override { return m_module->AddRef(); }
  // There is no count of its own. A reference to the key keeps the whole module alive, and the
  // last Release here can end the module, so nothing may touch the key after it.
  STDMETHODIMP_(ULONG) Release() override { return m_module->Release(); }
  HOST_NO_DISPATCH()
  STDMETHODIMP get_VendorName(BSTR* text) override;
  STDMETHODIMP get_VendorID(LONG* value) override;
  STDMETHODIMP put_VendorID(LONG value) override;
  STDMETHODIMP get_ProductType(LONG* value) override;
  STDMETHODIMP put_ProductType(LONG value) override;
  STDMETHODIMP get_ProductTypeName(BSTR* text) override;
  STDMETHODIMP get_ProductCode(LONG* value) override;
  STDMETHODIMP put_ProductCode(LONG value) override;
  STDMETHODIMP get_MajorRevision(LONG* value) override;
  STDMETHODIMP put_MajorRevision(LONG value) override;
  STDMETHODIMP get_MinorRevision(LONG* value) override;
  STDMETHODIMP put_MinorRevision(LONG value) override;
  STDMETHODIMP get_ProductName(BSTR* text) override;
  STDMETHODIMP put_ProductName(BSTR text) override;
  STDMETHODIMP get_CompatibleModule(VARIANT_BOOL* value) override;

 private:
  std::string Describe() const { return m_module->Describe(); }
  // A plain pointer without registration as a dependent: counting references on the module already
  // keeps it alive while a client holds the key.
  Module* m_module;
};


}  // namespace host
