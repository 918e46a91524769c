// IModule, IModule2 and IModule3 of module objects: identity and settings in the working layer.
#include <algorithm>

#include "ModuleCall.h"
#include "Objects.h"
#include "Project.h"
#include "XmlText.h"

namespace host {

// The caller's pointer is cleared before the call record opens, so no return path leaves an old
// value behind it. The expression is evaluated once into a local, so the logged text and the
// returned BSTR are the same even if the expression computes its answer.
#define GET_TEXT(Iface, Method, expr)                         \
  STDMETHODIMP Module::Method(BSTR* text) {                   \
    if (text != nullptr) *text = nullptr;                     \
    MODULE_CALL_OUT(Iface, #Method, "", text);                \
    if (text == nullptr) return call.Return(E_POINTER);       \
    const std::u16string value = (expr);                      \
    return call.Return(PutBstr(value, text), Quoted(value));  \
  }
// The same pattern for numbers: zero first, then the null check, then the value. The log prints
// what was written to the caller, not a second evaluation of the expression.
#define GET_LONG(Iface, Method, expr)                         \
  STDMETHODIMP Module::Method(LONG* value) {                  \
    if (value != nullptr) *value = 0;                         \
    MODULE_CALL_OUT(Iface, #Method, "", value);               \
    if (value == nullptr) return call.Return(E_POINTER);      \
    *value = (expr);                                          \
    return call.Return(S_OK, Num(*value));                    \
  }
// The expression is held as a C++ bool first, because it may be a call such as Dirty(), and the
// result feeds both the out value and the log.
#define GET_BOOL(Iface, Method, expr)                         \
  STDMETHODIMP Module::Method(VARIANT_BOOL* value) {          \
    if (value != nullptr) *value = VARIANT_FALSE;             \
    MODULE_CALL_OUT(Iface, #Method, "", value);               \
    if (value == nullptr) return call.Return(E_POINTER);      \
    const bool answer = (expr);                               \
    PutBool(answer, value);                                   \
    return call.Return(S_OK, answer ? "TRUE" : "FALSE");      \
  }
// The comparison with VARIANT_FALSE makes any nonzero value count as true, so a client that passes
// 1 instead of VARIANT_TRUE (-1) is understood too. The field named here is in the working layer,
// so the change waits for a commit.
#define PUT_BOOL(Iface, Method, field)                        \
  STDMETHODIMP Module::Method(VARIANT_BOOL value) {           \
    MODULE_CALL(Iface, #Method, value ? "TRUE" : "FALSE");    \
    field = value != VARIANT_FALSE;                           \
    return call.Return(S_OK);                                 \
  }

// A named string, so that both arms of the conditional below have the same type when the module
// has no catalogue type.
static const std::u16string kEmpty;

// Most answers come from the working layer, so uncommitted edits show. Texts taken from the
// catalogue type need a fallback, because m_type can be null. A child reads its major revision
// from its CIP key, other kinds read it from the type definition. The input and output sizes are
// those of the first connection: with input sizes 8 and 4, NumberOfInputs answers 8, and with no
// connections it answers 0.
GET_TEXT("IModule", get_CatalogNumber, working.catalogNumber)
GET_TEXT("IModule", get_ModuleTypeDescription, m_type != nullptr ? m_type->description : kEmpty)
GET_TEXT("IModule", get_VendorName, m_type != nullptr ? m_type->vendorName : std::u16string(u"Brantel"))
GET_LONG("IModule", get_VendorID, working.vendorId)
GET_LONG("IModule", get_ProductType, working.productType)
GET_LONG("IModule", get_ProductCode, working.productCode)
GET_TEXT("IModule", get_UserName, working.name)
GET_BOOL("IModule", get_CanChangeUserName, true)
GET_LONG("IModule", get_MajorRevision, m_kind == ModuleKind::Child ? working.cipKey.major : working.typeDefinition.major)
GET_LONG("IModule", get_MinorRevision, working.minor)
GET_TEXT("IModule", get_UserDescription, working.description)
GET_TEXT("IModule", get_Series, m_type != nullptr ? m_type->series : std::u16string(u"A"))
GET_LONG("IModule", get_NumberOfInputs, working.connections.empty() ? 0 : working.connections[0].inputSize)
GET_LONG("IModule", get_NumberOfOutputs, working.connections.empty() ? 0 : working.connections[0].outputSize)
GET_LONG("IModule", get_KeyingID, working.keying)
GET_LONG("IModule", get_ConfigID, working.typeDefinition.configId)
GET_BOOL("IModule", get_Critical, working.critical)
PUT_BOOL("IModule", put_Critical, working.critical)
GET_BOOL("IModule", get_CanChangeCritical, true)
GET_BOOL("IModule", get_Inhibit, working.inhibit)
PUT_BOOL("IModule", put_Inhibit, working.inhibit)
GET_BOOL("IModule", get_CanChangeInhibit, true)
GET_LONG("IModule", get_ModuleFault, 0)
GET_BOOL("IModule", get_IsDirty, Dirty())
GET_BOOL("IModule3", get_IsNewModule, newInProject)
GET_BOOL("IModule3", get_CanChangeModuleDefinitionOnline, false)

STDMETHODIMP Module::put_UserName(BSTR text) {
  MODULE_CALL("IModule", "put_UserName", Quoted(text));
  const std::u16string name = Text(text);
  // Both checks come before the assignment, so a refused name leaves the old one in place.
  if (!IsValidTagName(name)) return call.Return(E_INVALIDARG, "not a valid name");
  Module* other = m_project->FindByName(name);
  // The search can find this very module, for instance when a client writes back the name it has
  // just read. That is no conflict, so it is let through.
  if (other != nullptr && other != this) return call.Return(E_INVALIDARG, "name in use");
  working.name = name;
  // The project is told after the new name is stored, so whatever it reads from the module in this
  // call is already the new name.
  m_project->ModuleRenamed(*this);
  return call.Return(S_OK);
}

STDMETHODIMP Module::put_MinorRevision(LONG value) {
  MODULE_CALL("IModule", "put_MinorRevision", Num(value));
  // Both ends are allowed: 0 and kHighestRevision pass, -1 and kHighestRevision + 1 do not.
  if (value < 0 || value > kHighestRevision) return call.Return(E_INVALIDARG);
  working.minor = value;
  // A child keeps its minor revision twice, in the layer and in its CIP key. get_MinorRevision
  // reads the first; writing both here keeps them equal.
  if (m_kind == ModuleKind::Child) working.cipKey.minor = value;
  return call.Return(S_OK);
}

STDMETHODIMP Module::put_UserDescription(BSTR text) {
  MODULE_CALL("IModule", "put_UserDescription", Quoted(text));
  // The text is tested before it is stored, so a description that XML cannot carry never replaces
  // the current one through this method.
  if (!xml::IsXmlCarriable(Text(text))) return call.Return(E_INVALIDARG, kNotCarriable);
  working.description = Text(text);
  return call.Return(S_OK);
}

namespace {
// The one source for both put_KeyingID and GetSupportedKeyingChoices, so what is offered to a
// client is exactly what is accepted from it. A new keying rule belongs here and not in either
// caller.
std::vector<LONG> KeyingChoices(const Module& module) {
  // Children of keying class 31 only match exactly or not at all; every other module offers all three.
  if (module.kind() == ModuleKind::Child && module.working.keyingClass == 31)
    return {kKeyingExactMatch, kKeyingDisabled};
  return {kKeyingExactMatch, kKeyingCompatibleModule, kKeyingDisabled};
}
}  // namespace

STDMETHODIMP Module::put_KeyingID(LONG value) {
  MODULE_CALL("IModule", "put_KeyingID", Num(value));
  const std::vector<LONG> choices = KeyingChoices(*this);
  // For a child of keying class 31, kKeyingCompatibleModule is not in the list, so it is refused
  // and working.keying keeps its value. A module of another kind may take it.
  if (std::find(choices.begin(), choices.end(), value) == choices.end()) return call.Return(E_INVALIDARG);
  working.keying = value;
  return call.Return(S_OK);
}

STDMETHODIMP Module::GetSupportedKeyingChoices(SAFEARRAY** keyingIds) {
  MODULE_CALL("IModule3", "GetSupportedKeyingChoices", "");
  if (keyingIds == nullptr) return call.Return(E_POINTER);
  *keyingIds = LongArray(KeyingChoices(*this));
  return call.Return(S_OK);
}

STDMETHODIMP Module::get_TypeDefinitionFields(SAFEARRAY** names) {
  MODULE_CALL("IModule", "get_TypeDefinitionFields", "");
  if (names == nullptr) return call.Return(E_POINTER);
  std::vector<std::u16string> fields;
  // A module without a type gives an empty array and S_OK, not an error. The names keep the
  // catalogue order, which is also the order of the entries in typeDefinition.choices.
  if (m_type != nullptr)
    for (const TypeDefinitionField& field : m_type->fields) fields.push_back(field.name);
  *names = TextArray(fields);
  return call.Return(S_OK);
}

STDMETHODIMP Module::get_TypeDefinitionChoice(BSTR* text) {
  MODULE_CALL("IModule", "get_TypeDefinitionChoice", "");
  if (text == nullptr) return call.Return(E_POINTER);
  std::u16string value;
  if (m_type != nullptr)
    for (size_t i = 0; i < m_type->fields.size() && i < working.typeDefinition.choices.size(); ++i) {
      // Entry i of the working choices is an index into the choices of catalogue field i. The loop
      // ends with the shorter of the two lists, so a stored list that does not match the catalogue
      // in length is not read past its end.
      const auto& choices = m_type->fields[i].choices;
      const LONG at = working.typeDefinition.choices[i];
      if (!value.empty()) value += u", ";
      // An index outside the field's choices shows as a question mark. With choices {1, 7}, a
      // first field offering "A" and "B" and a second offering three texts, the result is "B, ?".
      // The sign is tested before the cast to size_t.
      value += at >= 0 && static_cast<size_t>(at) < choices.size() ? choices[static_cast<size_t>(at)] : u"?";
    }
  return call.Return(PutBstr(value, text), Quoted(value));
}

STDMETHODIMP Module::get_ConnectionInterface(LONG index, IConnection** connection) {
  MODULE_CALL("IModule", "get_ConnectionInterface", Num(index));
  if (connection == nullptr) return call.Return(E_POINTER);
  *connection = nullptr;
  ConnectionObject* found = ConnectionAt(index);
  if (found == nullptr) return call.Return(E_INVALIDARG, "no such connection");
  *connection = found;
  // ConnectionAt returns a plain pointer, so the caller must be given a reference of its own here.
  found->AddRef();
  return call.Return(S_OK);
}

STDMETHODIMP Module::get_TypeDefinitionInterface(ITypeDefinition** definition) {
  MODULE_CALL("IModule", "get_TypeDefinitionInterface", "");
  if (definition == nullptr) return call.Return(E_POINTER);
  *definition = nullptr;
  if (m_type == nullptr) return call.Return(E_FAIL, "no type definition");
  // ApplyTypeDefinition compares its argument with this same object. A client can therefore hand
  // back what it got here and be recognised by the pointer alone.
  TypeDefinitionObject* current = CurrentTypeDefinition();
  *definition = current;
  current->AddRef();
  return call.Return(S_OK);
}

STDMETHODIMP Module::GetRevisionLists(SAFEARRAY** majors, SAFEARRAY** highestMinors) {
  MODULE_CALL("IModule", "GetRevisionLists", "");
  if (majors == nullptr || highestMinors == nullptr) return call.Return(E_POINTER);
  // The two lists run in parallel: entry i of the minors belongs to entry i of the majors. Majors
  // 2 and 3 with highest minors 5 and 1 give {2, 3} and {5, 1}. Without a type both arrays are
  // empty and the call still succeeds.
  std::vector<LONG> major, minor;
  if (m_type != nullptr)
    for (const Revision& revision : m_type->RevisionsOf(working.productCode).majors) {
      major.push_back(revision.major);
      minor.push_back(revision.highestMinor);
    }
  *majors = LongArray(major);
  *highestMinors = LongArray(minor);
  return call.Return(S_OK);
}

STDMETHODIMP Module::GetEditableTypeDefinition(ITypeDefinition** copy) {
  MODULE_CALL("IModule", "GetEditableTypeDefinition", "");
  if (copy == nullptr) return call.Return(E_POINTER);
  *copy = nullptr;
  if (m_type == nullptr) return call.Return(E_FAIL, "no type definition");
  // Editing resumes from the definition last set with SetEditedTypeDefinition, if there is one,
  // and otherwise starts from the working one. The copy is separate from the module, so changes to
  // it count once it is handed back.
  CComPtr<TypeDefinitionObject> object =
      TypeDefinitionObject::Copy(this, editedDefinition.value_or(working.typeDefinition));
  *copy = object.Detach();
  return call.Return(S_OK);
}

STDMETHODIMP Module::SetEditedTypeDefinition(ITypeDefinition* edited) {
  MODULE_CALL("IModule", "SetEditedTypeDefinition", "");
  if (edited == nullptr) return call.Return(E_POINTER);
  // Only the module's own objects carry a state the host can take back.
  auto* object = static_cast<TypeDefinitionObject*>(edited);
  // The live definition may be passed too. It is recognised by its address, and the edited state
  // then becomes the working state as it stands now.
  if (m_typeDefinition != nullptr && edited == static_cast<ITypeDefinition*>(m_typeDefinition.p)) {
    editedDefinition = working.typeDefinition;
    return call.Return(S_OK);
  }
  CComPtr<ITypeDefinitionInternal2> internal;
  // The order matters: the cast pointer is used once the interface query has succeeded. IsCopyOf
  // then turns away live objects, copies made for another module and copies already cut off from
  // their module.
  if (FAILED(edited->QueryInterface(&internal)) || !object->IsCopyOf(this)) return call.Return(E_INVALIDARG);
  // Just the edited definition is recorded. The working type definition stays as it was, and
  // GetEditableTypeDefinition will start from this state next time.
  editedDefinition = object->State();
  return call.Return(S_OK);
}

STDMETHODIMP Module::get_ConfigTagInterface(ITag** tag) {
  MODULE_CALL("IModule", "get_ConfigTagInterface", "");
  if (tag == nullptr) return call.Return(E_POINTER);
  *tag = nullptr;
  // An empty byte vector means that the module has no configuration tag, so no tag object is made
  // for it. The -1 below fills the connection argument, since this tag belongs to no connection.
  if (working.configTag.empty()) return call.Return(E_FAIL, "no configuration tag");
  *tag = TagObject::Create(this, TagObject::Kind::Config, -1).Detach();
  return call.Return(S_OK);
}

STDMETHODIMP Module::get_ConfigScript(IConfigScript** script) {
  MODULE_CALL("IModule5", "get_ConfigScript", "");
  // A new object is made on each call. It keeps no script data of its own, just its link to the
  // module.
  if (script == nullptr) return call.Return(E_POINTER);
  *script = ConfigScriptObject::Create(this).Detach();
  return call.Return(S_OK);
}

STDMETHODIMP Module::get_ModuleUId(LONG* uid) {
  MODULE_CALL_OUT("IModuleInternal", "get_ModuleUId", "", uid);
  if (uid == nullptr) return call.Return(E_POINTER);
  *uid = m_uid;
  return call.Return(S_OK, Num(m_uid));
}

STDMETHODIMP Module::ImportAll() {
  MODULE_CALL("IModule2", "ImportAll", "");
  if (!pendingImport) return call.Return(S_OK, "nothing pending");
  const PendingImport pending = *pendingImport;
  // The pending data is copied out and cleared before it is applied, so it is used once and a
  // second call answers "nothing pending".
  pendingImport.reset();
  // The key is matched against the connection's own index, not its position in the vector: an
  // entry {1, 5000} sets the RPI of the connection whose index is 1. Entries without a matching
  // connection are passed over, as are UIds without a child in the next loop.
  for (const auto& [index, rpi] : pending.connectionRpi)
    for (ConnectionSettings& connection : working.connections)
      if (connection.index == index) connection.rpi = rpi;
  for (const auto& [uid, adc] : pending.childAdc)
    if (Module* child = ChildByUId(uid)) child->working.adc = adc;
  // Both sides must have data. An import neither removes the configuration tag by being empty nor
  // gives one to a module that has none.
  if (!pending.configTag.empty() && !working.configTag.empty()) working.configTag = pending.configTag;
  return call.Return(S_OK);
}

STDMETHODIMP Module::ApplyTypeDefinition(ITypeDefinition* definition) {
  MODULE_CALL("IModuleDefinitionApply", "ApplyTypeDefinition", "");
  if (definition == nullptr) return call.Return(E_POINTER);
  TypeDefinitionObject* current = CurrentTypeDefinition();
  TypeDefinitionState state;
  // The live definition carries no separate edit, so the working state is applied again. Anything
  // else must prove to be a copy made for this module before its state is read.
  if (definition == static_cast<ITypeDefinition*>(current)) {
    state = working.typeDefinition;
  } else {
    CComPtr<ITypeDefinitionInternal2> internal;
    if (FAILED(definition->QueryInterface(&internal))) return call.Return(E_INVALIDARG, "not a host definition");
    auto* object = static_cast<TypeDefinitionObject*>(definition);
    if (!object->IsCopyOf(this)) return call.Return(E_INVALIDARG, "not a definition of this module");
    state = object->State();
  }
  // Both paths end here with a local copy of the state, so the apply step can rewrite
  // working.typeDefinition without changing its own input. Its result goes back to the caller
  // unchanged.
  return call.Return(ApplyTypeDefinitionState(state));
}

}  // namespace host
