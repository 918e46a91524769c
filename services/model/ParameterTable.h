// The one of a device's two parameter tables that its datalink words and member names are read from: the
// virtual table for devices whose attribute 506 is 3, else the normal one. Both server objects carry the same
// operations, so every call goes to whichever the device uses.
#pragma once
#include "drivedb/DriveDb.h"

namespace drive_model {

inline constexpr LONG kAttributeParameterTables = 506;
inline constexpr LONG kVirtualParameterTables = 3;

class ParameterTable {
 public:
  ParameterTable(IQXDriveParameter* pNormal, IQXDriveVirtualParameter* pVirtual, bool bVirtual)
      : m_pNormal(pNormal), m_pVirtual(pVirtual), m_bVirtual(bVirtual) {}

  bool IsVirtual() const { return m_bVirtual; }

  // Calls `call` with the object of the table; E_POINTER when that object is missing.
  template <class Call>
  HRESULT Invoke(Call&& call) const {
    if (m_bVirtual) return m_pVirtual != nullptr ? call(m_pVirtual) : E_POINTER;
    return m_pNormal != nullptr ? call(m_pNormal) : E_POINTER;
  }

  HRESULT GetValue(LONG si, LONG parameter, LONG mode, LONG* value) const {
    return Invoke([&](auto* table) { return table->GetParameterValue(si, parameter, mode, value); });
  }
  HRESULT SetValue(LONG si, LONG parameter, LONG value) const {
    return Invoke([&](auto* table) { return table->SetParameterValue(si, parameter, value); });
  }
  HRESULT SplitIndirect(LONG si, LONG parameter, LONG value, LONG* port, LONG* target, LONG* bit) const {
    return Invoke(
        [&](auto* table) { return table->ConvertIndirectToPortParamBit(si, parameter, value, port, target, bit); });
  }

 private:
  IQXDriveParameter* m_pNormal;
  IQXDriveVirtualParameter* m_pVirtual;
  bool m_bVirtual;
};

// The table of the instance as its attribute 506 says; the attribute's read result (the table is the normal
// one when the read fails).
inline HRESULT ReadParameterTable(IQXDriveSchemaManager* pSchemaManager, IQXDriveParameter* pNormal,
                                  IQXDriveVirtualParameter* pVirtual, LONG si, ParameterTable* pTable) {
  LONG tables = 0;
  const HRESULT hr = pSchemaManager != nullptr
                         ? pSchemaManager->GetDeviceAttribute(si, kAttributeParameterTables, &tables)
                         : E_POINTER;
  *pTable = ParameterTable(pNormal, pVirtual, SUCCEEDED(hr) && tables == kVirtualParameterTables);
  return hr;
}

}  // namespace drive_model
