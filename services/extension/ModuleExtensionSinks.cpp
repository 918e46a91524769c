// The module and composite-module sinks: each event goes to the owner's callback of the same name, while the
// sink has an owner.
#include "extension/ModuleExtensionBase.h"

using ModuleSink = CModuleExtensionBase::CModuleExtensionEventsSink;
using CompositeSink = CModuleExtensionBase::CCompositeModuleEventSink;

// The owner is tested at each event because the base clears it before it unadvises, and the
// reference-counted sink can outlive its owner. An event that arrives in between is dropped
// instead of reaching an object being torn down. Each handler below needs the same test.
void ModuleSink::OnPreInit() {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnPreInit();
}

void ModuleSink::OnPostInit() {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnPostInit();
}

void ModuleSink::OnModuleEvent3() {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnModuleEvent3();
}

void ModuleSink::OnAcquireTypeDefinition() {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnAcquireTypeDefinition();
}

void ModuleSink::OnModuleEvent5() {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnModuleEvent5();
}

void ModuleSink::OnPostTypeDefinitionChange() {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnPostTypeDefinitionChange();
}

void ModuleSink::OnPreApply() {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnPreApply();
}

void ModuleSink::OnPostApply() {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnPostApply();
}

void ModuleSink::OnValidate() {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnValidate();
}

// The value goes on unchanged; its meaning is left to the override, since the base callback
// ignores it.
void ModuleSink::OnModuleEvent10(LONG value) {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnModuleEvent10(value);
}

void ModuleSink::OnNewConnection(LONG connectionIndex) {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnNewConnection(connectionIndex);
}

void ModuleSink::OnComponentChanged(LONG eventMask) {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnComponentChanged(eventMask);
}

void ModuleSink::OnModuleEvent13() {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnModuleEvent13();
}

void ModuleSink::OnModuleEvent14(LONG value) {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnModuleEvent14(value);
}

// Runs only for a module that offers ICompositeModule, as no composite sink is created otherwise.
// Each attach replaces this sink with a new one and clears the owner of the old, so a late event
// from the old sink ends here.
void CompositeSink::OnChildComponentChanged(LONG childId, LONG eventMask) {
  if (m_pOwner != nullptr) m_pOwner->Callback_OnChildComponentChanged(childId, eventMask);
}
