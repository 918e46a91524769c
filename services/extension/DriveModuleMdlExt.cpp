/*
 * Keeps one event sink per connection of a drive module and passes the tag-initialisation events
 * on to the extension object. A new-connection callback advises a sink and stores it in
 * m_ConnectionSinks under the connection's index, holding one reference. Unadvise, replacement,
 * failed advise and destruction all end in DropConnectionSink. Index 0 empties the list first, so
 * connection 0 has to be announced before the others or their sinks are lost.
 */
#include "extension/DriveModuleMdlExt.h"

#include "PVComponents/TraceLog.h"
#include "host/ModuleData.h"

CDriveModuleMdlExt::CDriveModuleMdlExt() {
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::CDriveModuleMdlExt 01", "Record constructor for timing purposes.");
}

CDriveModuleMdlExt::~CDriveModuleMdlExt() {
  // What an unadvise that could not run left behind is let go of here.
  DropConnectionSinks();
}

// The sinks stay listed and advised; their handlers ignore events once the owner is null.
void CDriveModuleMdlExt::ClearSinkOwners() {
  CModuleExtensionBase::ClearSinkOwners();
  for (CConnectionExtensionEventsSink* sink : m_ConnectionSinks)
    if (sink != nullptr) sink->m_pOwner = nullptr;
}

void CDriveModuleMdlExt::Callback_OnNewConnection(LONG connectionIndex) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnNewConnection 01", "NewConnectionIndex: %d", connectionIndex);
  AdviseConnectionEvents(connectionIndex);
}

// The result is the base class's alone; connection sinks that could not be dropped stay listed.
bool CDriveModuleMdlExt::UnadviseModuleEvents() {
  const bool unadvised = CModuleExtensionBase::UnadviseModuleEvents();
  UnadviseConnectionEvents();
  return unadvised;
}

void CDriveModuleMdlExt::DropConnectionSink(CConnectionExtensionEventsSink* sink) {
  if (sink == nullptr) return;
  // Cleared first, so an event arriving during the unadvise no longer reaches the owner.
  sink->m_pOwner = nullptr;
  if (sink->IsAdvised() && sink->m_spConnection != nullptr) sink->Unadvise(sink->m_spConnection);
  sink->m_spConnection.Release();
  sink->Release();
}

void CDriveModuleMdlExt::DropConnectionSinks() {
  std::vector<CConnectionExtensionEventsSink*> sinks;
  sinks.swap(m_ConnectionSinks);  // an unadvise may come back here; the list is already empty then
  for (CConnectionExtensionEventsSink* sink : sinks) DropConnectionSink(sink);
}

bool CDriveModuleMdlExt::UnadviseConnectionEvents() {
  if (m_pUnkModule == nullptr) return false;
  CComPtr<IModule> module;
  // The interface is queried only as a test; each sink unadvises through its own stored
  // connection.
  if (FAILED(m_pUnkModule->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module)))) return false;
  DropConnectionSinks();
  return true;
}

bool CDriveModuleMdlExt::AdviseConnectionEvents(LONG connectionIndex) {
  if (connectionIndex < 0 || m_pUnkModule == nullptr) return false;
  if (connectionIndex == 0) UnadviseConnectionEvents();
  auto* sink = new CConnectionExtensionEventsSink(this);
  // The list's reference, given back by DropConnectionSink.
  sink->AddRef();
  CComPtr<IModule> module;
  CComPtr<IConnection> connection;
  HRESULT hr = m_pUnkModule->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module));
  if (SUCCEEDED(hr)) hr = module->get_ConnectionInterface(connectionIndex, &connection);
  if (SUCCEEDED(hr) && connection == nullptr) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = sink->Advise(connection);
  if (FAILED(hr)) {
    DropConnectionSink(sink);
    return false;
  }
  // Set only after a successful advise, so the failure path above releases without unadvising.
  sink->m_spConnection = connection;
  const size_t index = static_cast<size_t>(connectionIndex);
  // Index 2 on an empty list gives size 3, with null at 0 and 1.
  if (m_ConnectionSinks.size() <= index) m_ConnectionSinks.resize(index + 1, nullptr);
  // A sink already at that index is let go of rather than left advised with a reference nobody releases.
  CConnectionExtensionEventsSink* previous = m_ConnectionSinks[index];
  m_ConnectionSinks[index] = sink;
  DropConnectionSink(previous);
  return true;
}

using ConnectionSink = CDriveModuleMdlExt::CConnectionExtensionEventsSink;

void ConnectionSink::OnInputTagInit(LONG connectionIndex, LONG value) {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnInputTagInit(connectionIndex, value);
}

void ConnectionSink::OnOutputTagInit(LONG connectionIndex, LONG value) {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnOutputTagInit(connectionIndex, value);
}
