// Type definition objects: the module's current definition (live: it reads and writes the working layer) and
// editing copies (their own state). Field choices follow the catalogue's rows: a field offers the choices that
// occur in a row consistent with the earlier fields' choices.
#include "ModuleCall.h"
#include "Objects.h"

namespace host {

// The object keeps no state of its own: each read and write goes to module->working.typeDefinition
// at the time of the call, so a change made elsewhere in the working layer shows at once.
CComPtr<TypeDefinitionObject> TypeDefinitionObject::Live(Module* module) {
  return CComPtr<TypeDefinitionObject>(new TypeDefinitionObject(module, true));
}

// The state is copied in when the object is made; from then on, edits through it change m_copy
// alone and leave the module's working definition as it was.
CComPtr<TypeDefinitionObject> TypeDefinitionObject::Copy(Module* module, const TypeDefinitionState& state) {
  CComPtr<TypeDefinitionObject> object(new TypeDefinitionObject(module, false));
  object->m_copy = state;
  return object;
}

// Where the put methods write. Null comes back only for a live object without a module, so a
// writer checks it first; a copy always has a target.
TypeDefinitionState* TypeDefinitionObject::Target() {
  if (m_live) return m_module != nullptr ? &m_module->working.typeDefinition : nullptr;
  return &m_copy;
}

// Returns a value, not a reference. A live object without a module reads as a default state, so
// the simple getters still succeed where the put methods fail on Target's null.
TypeDefinitionState TypeDefinitionObject::State() const {
  if (m_live) return m_module != nullptr ? m_module->working.typeDefinition : TypeDefinitionState{};
  return m_copy;
}

InterfaceTable TypeDefinitionObject::Interfaces() {
  // The object has several interface bases, so IUnknown and IDispatch both go through the
  // ITypeDefinition one: COM requires the same IUnknown pointer on each query. The static_casts
  // below adjust the pointer to the other bases.
  ITypeDefinition* main = this;
  return {{&IID_IUnknown, main},
          {&IID_IDispatch, main},
          {&IID_ITypeDefinition, main},
          {&IID_ITypeDefinitionInternal2, static_cast<ITypeDefinitionInternal2*>(this)},
          {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
}

STDMETHODIMP TypeDefinitionObject::QueryInterface(REFIID iid, void** object) {
  return QueryHostObject(Describe(), iid, object, Interfaces());
}

// Keys are compared exactly, case included. -1 stands both for an unknown key and for a module
// without a type, so a result of 0 or more also tells the caller that Type() is not null.
int TypeDefinitionObject::FieldIndex(BSTR key) const {
  const ModuleType* type = Type();
  if (type == nullptr) return -1;
  const std::u16string text = Text(key);
  for (size_t i = 0; i < type->fields.size(); ++i)
    if (type->fields[i].key == text) return static_cast<int>(i);
  return -1;
}

// With rows (0,1), (0,2) and (1,3) and a first choice of 0, field 1 is offered 1 and 2; field 0
// has no earlier fields and is offered 0 and 1. The field's own present choice plays no part.
std::vector<LONG> TypeDefinitionObject::Offered(const TypeDefinitionState& state, size_t field) const {
  std::vector<LONG> offered;
  const ModuleType* type = Type();
  if (type == nullptr) return offered;
  for (const TypeDefinitionRow& row : type->rows) {
    // A row too short to hold this field is passed over, which also keeps the indexing of
    // row.choices below in range.
    bool consistent = row.choices.size() > field;
    for (size_t i = 0; consistent && i < field; ++i)
      consistent = i < state.choices.size() && row.choices[i] == state.choices[i];
    if (consistent && std::find(offered.begin(), offered.end(), row.choices[field]) == offered.end())
      offered.push_back(row.choices[field]);
  }
  // Ascending order makes front() the lowest offered index, which put_FieldChoice falls back on.
  std::sort(offered.begin(), offered.end());
  return offered;
}

STDMETHODIMP TypeDefinitionObject::get_Fields(SAFEARRAY** names, SAFEARRAY** keys) {
  DEPENDENT_CALL("ITypeDefinition", "get_Fields", "");
  if (names == nullptr || keys == nullptr) return call.Return(E_POINTER);
  std::vector<std::u16string> nameList, keyList;
  for (const TypeDefinitionField& field : Type()->fields) {
    nameList.push_back(field.name);
    keyList.push_back(field.key);
  }
  *names = TextArray(nameList);
  *keys = TextArray(keyList);
  return call.Return(S_OK);
}

STDMETHODIMP TypeDefinitionObject::GetFieldChoices(BSTR key, SAFEARRAY** texts) {
  DEPENDENT_CALL("ITypeDefinition", "GetFieldChoices", Quoted(key));
  if (texts == nullptr) return call.Return(E_POINTER);
  const int field = FieldIndex(key);
  if (field < 0) return call.Return(E_INVALIDARG);
  std::vector<std::u16string> offered;
  const auto& choices = Type()->fields[static_cast<size_t>(field)].choices;
  // The texts come in ascending index order, but their positions are not the indices: for offered
  // 1 and 3 the array has two entries, while put_FieldChoice takes 1 or 3.
  for (LONG index : Offered(State(), static_cast<size_t>(field)))
    if (index >= 0 && static_cast<size_t>(index) < choices.size()) offered.push_back(choices[static_cast<size_t>(index)]);
  *texts = TextArray(offered);
  return call.Return(S_OK);
}

STDMETHODIMP TypeDefinitionObject::get_FieldChoice(BSTR key, LONG* index) {
  DEPENDENT_CALL("ITypeDefinition", "get_FieldChoice", Quoted(key));
  if (index == nullptr) return call.Return(E_POINTER);
  const int field = FieldIndex(key);
  const TypeDefinitionState state = State();
  // A known key is refused too while the state holds no choice for that field yet.
  if (field < 0 || static_cast<size_t>(field) >= state.choices.size()) return call.Return(E_INVALIDARG);
  *index = state.choices[static_cast<size_t>(field)];
  return call.Return(S_OK, Num(*index));
}

STDMETHODIMP TypeDefinitionObject::put_FieldChoice(BSTR key, LONG index) {
  DEPENDENT_CALL("ITypeDefinition", "put_FieldChoice", Quoted(key) + ", " + Num(index));
  const int field = FieldIndex(key);
  TypeDefinitionState* state = Target();
  if (field < 0 || state == nullptr) return call.Return(E_INVALIDARG);
  // Checked before the resize below, so a field is accepted only once all earlier fields have a
  // choice.
  const std::vector<LONG> offered = Offered(*state, static_cast<size_t>(field));
  if (std::find(offered.begin(), offered.end(), index) == offered.end()) return call.Return(E_INVALIDARG);
  // Makes room for every field before the write; added entries start at 0 and the loop then checks
  // them against the rows.
  state->choices.resize(Type()->fields.size(), 0);
  state->choices[static_cast<size_t>(field)] = index;
  // The later fields keep their choice when it is still offered, else take the first offered one.
  for (size_t later = static_cast<size_t>(field) + 1; later < state->choices.size(); ++later) {
    // Left to right matters, as each field is judged by the earlier ones already settled. With
    // rows (0,1), (0,2) and (1,3), setting field 0 of {0,2} to 1 leaves only 3 for field 1, giving
    // {1,3}.
    const std::vector<LONG> still = Offered(*state, later);
    if (!still.empty() && std::find(still.begin(), still.end(), state->choices[later]) == still.end())
      state->choices[later] = still.front();
  }
  // Choices without a listed id leave configId at its previous value.
  if (auto id = Catalogue::ConfigIdOfChoices(*Type(), state->choices)) state->configId = *id;
  return call.Return(S_OK);
}

STDMETHODIMP TypeDefinitionObject::get_MajorRevision(LONG* value) {
  DEPENDENT_CALL("ITypeDefinition", "get_MajorRevision", "");
  if (value == nullptr) return call.Return(E_POINTER);
  *value = State().major;
  return call.Return(S_OK, Num(*value));
}

STDMETHODIMP TypeDefinitionObject::put_MajorRevision(LONG value) {
  DEPENDENT_CALL("ITypeDefinition", "put_MajorRevision", Num(value));
  TypeDefinitionState* state = Target();
  if (state == nullptr) return call.Return(E_UNEXPECTED);
  // Both bounds are allowed; a refused value leaves the state untouched.
  if (value < 0 || value > kHighestRevision) return call.Return(E_INVALIDARG, "outside 0-" + Num(kHighestRevision));
  state->major = value;
  return call.Return(S_OK);
}

STDMETHODIMP TypeDefinitionObject::get_ConfigID(LONG* value) {
  DEPENDENT_CALL("ITypeDefinition", "get_ConfigID", "");
  if (value == nullptr) return call.Return(E_POINTER);
  *value = State().configId;
  return call.Return(S_OK, Num(*value));
}

STDMETHODIMP TypeDefinitionObject::put_ConfigID(LONG value) {
  DEPENDENT_CALL("ITypeDefinition", "put_ConfigID", Num(value));
  TypeDefinitionState* state = Target();
  // The type is needed as well as the state, since the lookup below dereferences it.
  if (state == nullptr || Type() == nullptr) return call.Return(E_UNEXPECTED);
  // The plug-ins write ids the drive database gives (a configuration code, the id of a card's removal) that the
  // catalogue need not list: the id is kept, with the choices it last had, and the project file keeps it too.
  state->configId = value;
  if (auto choices = Catalogue::ChoicesOfConfigId(*Type(), value)) state->choices = *choices;
  return call.Return(S_OK);
}

}  // namespace host
