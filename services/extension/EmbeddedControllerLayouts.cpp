// The layout of the embedded-controller drive's connection (product type 125): loaded from the config id into
// the object and the drive model, its attributes, and whether the module uses a classic variant.
#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "extension/StaticAssemblyLayouts.h"
#include "host/ModuleData.h"

namespace {

// Turns the module's config id into the member counts, names and parameter texts of its
// connection, and answers questions about such layouts. LayoutOfConfigId is the common source, and
// a null from it means that the id has no layout. SaveFennickPredefinedTags stores the result in
// the object, where OnUpdateFennickDatatype reads the counts and GetPredefinedFennickTag reads the
// names for config id 0. The other two methods look the layout up afresh and store nothing in the
// object.
constexpr int kProductTypeWithEmbeddedController = 125;

// Every name of a direction loaded from index 0; the entries beyond the count are cleared, so that a smaller
// layout leaves no older name readable.
void LoadLayoutNames(const static_assembly::Direction& direction, CString (&names)[16]) {
  // With a count of 7, entries 0 to 6 get their texts and 7 to 15 become empty. The 16 entries
  // match the member numbers 0 to 15 that GetPredefinedFennickTag accepts.
  for (int i = 0; i < 16; ++i)
    names[i] = i < direction.count ? static_assembly::MemberNameText(direction.names[i]) : CString();
}

}  // namespace

// Both directions are loaded in each call; nIOType goes only into the trace, so one call serves
// the input and the output tag alike.
int CDriveModuleMdlExt::SaveFennickPredefinedTags(int nIOType) {
  TRACE_DUMP(2, u"  --CDriveInterface::SaveFennickPredefinedTags 01", "nIOType: %d", nIOType);
  if (m_pModule == nullptr) return 0;
  LONG productType = 0;
  const HRESULT hr = m_pModule->get_ProductType(&productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::SaveFennickPredefinedTags 02", "ERROR: calling get_ProductType: %08X", hr);
    return 0;
  }
  // Leaving here, or at the zero config id below, keeps the stored counts and names as they were.
  if (productType != kProductTypeWithEmbeddedController) return 0;
  const LONG configId = GetConfigId();
  if (configId == 0) return 0;
  CString inputParameters;
  CString outputParameters;
  if (const static_assembly::Layout* layout = static_assembly::LayoutOfConfigId(static_cast<int>(configId))) {
    m_nFennickInputTagCount = layout->input.count;
    m_nFennickOutputTagCount = layout->output.count;
    LoadLayoutNames(layout->input, m_csFennickInputTagNames);
    LoadLayoutNames(layout->output, m_csFennickOutputTagNames);
    m_nFennickInputRealCount = layout->input.realCount;
    m_nFennickInputIntegerCount = layout->input.dintCount;
    m_nFennickOutputRealCount = layout->output.realCount;
    m_nFennickOutputIntegerCount = layout->output.dintCount;
    inputParameters = layout->input.parameters;
    outputParameters = layout->output.parameters;
  }
  // Has to follow the assignments above, since the counts handed to the drive model are read back
  // from the object's fields.
  m_DriveInterface.SetEmbeddedTagParameters(static_cast<int>(configId), m_nFennickInputTagCount,
                                            m_nFennickOutputTagCount, inputParameters, outputParameters);
  return 1;
}

// Works from the id that the caller passes, so it needs no module and can ask about a layout that
// is not in use. Types 118 to 120 give the input's total, REAL and DINT counts, and 121 to 123 the
// same for the output: 122 yields output.realCount. On a return of 0 *pnValue is not written.
int CDriveModuleMdlExt::GetSAAttribute(int nAttributeType, int nConfigId, int* pnValue) {
  TRACE_DUMP(2, u"  --CDriveInterface::GetSAAttribute 01", "nType: %d nConfigID: %d", nAttributeType, nConfigId);
  const static_assembly::Layout* layout = static_assembly::LayoutOfConfigId(nConfigId);
  if (layout == nullptr || pnValue == nullptr) return 0;
  switch (nAttributeType) {
    case 118: *pnValue = layout->input.count; return 1;
    case 119: *pnValue = layout->input.realCount; return 1;
    case 120: *pnValue = layout->input.dintCount; return 1;
    case 121: *pnValue = layout->output.count; return 1;
    case 122: *pnValue = layout->output.realCount; return 1;
    case 123: *pnValue = layout->output.dintCount; return 1;
    default: return 0;
  }
}

// The return value tells whether the question could be answered, and *pbClassic carries the
// answer. It is written only just before the return of 1, so a caller must not read it after a 0.
int CDriveModuleMdlExt::IsUsingClassicStaticAssembly(int* pbClassic) {
  if (pbClassic == nullptr || m_pModule == nullptr) return 0;
  CComPtr<IModuleInternal> internal;
  const HRESULT hr = m_pModule->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal));
  if (FAILED(hr) || internal == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::IsUsingClassicStaticAssembly 01", "ERROR: Failed QI on pIModuleInternal: %08X",
               hr);
    return 0;
  }
  const LONG configId = GetConfigId();
  if (configId == 0) return 0;
  TRACE_DUMP(2, u"  --CDriveInterface::IsUsingClassicStaticAssembly 04", "lConfigID: %ld", configId);
  // An id without a layout counts as a failure, not as "not classic".
  if (static_assembly::LayoutOfConfigId(static_cast<int>(configId)) == nullptr) return 0;
  *pbClassic = static_assembly::IsClassicConfigId(static_cast<int>(configId)) ? 1 : 0;
  return 1;
}
