// OnUpdateFennickDatatype: the embedded-controller drive's connection data type rebuilt from its layout: the
// predefined members kept, the rest replaced by the drive model's REAL and DINT members. Unlike the other
// drives' data types, no copy is stored and nothing is committed.
#include "PVComponents/TraceLog.h"
#include "extension/DataTypeXml.h"
#include "extension/DriveModuleMdlExt.h"
#include "extension/StaticAssemblyLayouts.h"
#include "host/ModuleData.h"

// Rebuilds the data type of one connection tag, input for nIOType 1 and output for 2: the tag's
// type is exported as XML, new members are grafted behind the predefined ones, and the result is
// imported under a new name. SaveFennickPredefinedTags has to run first, because it loads the
// member counts that the graft reads from the object. A return of 1 means either a rebuilt type or
// a case that needs no rebuilding; 0 means that a check or a call failed.
int CDriveModuleMdlExt::OnUpdateFennickDatatype(int nIOType, int nConnectionIndex) {
  // Until the post-initialisation is complete the call counts as done, so a caller that runs early
  // sees no failure.
  if (!m_bPostInitComplete) return 1;
  TRACE_DUMP(2, u"  --CDriveInterface::OnUpdateFennickDatatype 01", "nIOType: %d", nIOType);
  if (m_pModule == nullptr) return 0;
  LONG productType = 0;
  HRESULT hr = m_pModule->get_ProductType(&productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::OnUpdateFennickDatatype 02", "ERROR: calling get_ProductType: %08X", hr);
    return 0;
  }
  if (productType != 125) return 0;
  // Refreshes the tag and member counts from the current config id. Without this step the graft
  // below would use the counts of an earlier configuration.
  if (!SaveFennickPredefinedTags(nIOType)) return 0;
  CComPtr<IModuleInternal> internal;
  hr = m_pModule->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal));
  if (FAILED(hr) || internal == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateFennickDatatype 03", "ERROR: Failed QI on pIModuleInternal: %08X", hr);
    return 0;
  }
  const LONG configId = GetConfigId();
  if (configId == 0) return 0;
  TRACE_DUMP(2, u"  --CDriveInterface::OnUpdateFennickDatatype 06", "lConfigID: %ld", configId);
  // With config id 102 only connection index 3 is rebuilt. Index 2, for example, returns 1 here
  // with its data type untouched, while index 3 goes on.
  if (configId == 102 && nConnectionIndex != 3) return 1;
  // The classic layouts keep the data types that the host built.
  if (static_assembly::IsClassicConfigId(static_cast<int>(configId))) return 1;
  // The accepted range is half open: kFirstConfigId is the lowest id that passes, and
  // kFirstClassicConfigId is already outside.
  if (configId < static_assembly::kFirstConfigId || configId >= static_assembly::kFirstClassicConfigId) return 0;

  CComPtr<IConnection> connection;
  hr = m_pModule->get_ConnectionInterface(nConnectionIndex, &connection);
  if (FAILED(hr) || connection == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateFennickDatatype 07",
               "ERROR: Failed calling get_ConnectionInterface(): %08X", hr);
    return 0;
  }
  CComPtr<ITag> tag;
  hr = nIOType == 1 ? connection->get_InputTagInterface(&tag) : connection->get_OutputTagInterface(&tag);
  if (FAILED(hr) || tag == nullptr) {
    if (nIOType == 1)
      TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateFennickDatatype 08",
                 "ERROR: Failed calling get_InputTagInterface(): %08X", hr);
    else
      TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateFennickDatatype 08",
                 "ERROR: Failed calling get_OutputTagInterface(): %08X", hr);
    return 0;
  }
  CComPtr<ITagInitialize> initialize;
  hr = tag->QueryInterface(IID_ITagInitialize, reinterpret_cast<void**>(&initialize));
  if (FAILED(hr) || initialize == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateFennickDatatype 09", "ERROR: Failed calling QueryInterface(): %08X",
               hr);
    return 0;
  }
  CComBSTR exported;
  hr = tag->ExportDataTypes(&exported);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateFennickDatatype 10", "ERROR: Failed calling ExportDataTypes(): %08X",
               hr);
    return 0;
  }
  // A null export becomes an empty string, so the trace and the graft always get a valid text.
  const CString exportedXml = exported.m_str != nullptr ? CString(exported.m_str) : CString();
  TRACE_DUMP(3, u"  --CDriveInterface::OnUpdateFennickDatatype 11", "Existing XML:\n\n %s", exportedXml.GetString());

  const bool output = nIOType == 2;
  // The number of leading members that survive from the exported type; whatever follows them gives
  // way to the graft.
  const int predefined = output ? m_nFennickOutputTagCount : m_nFennickInputTagCount;
  CString graft;
  // The counts have to be those of the same direction as the tag chosen above, or the grafted
  // members would not fit the connection.
  const int graftMade =
      nIOType == 1
          ? m_DriveInterface.GetFennickGraftXML(nIOType, m_nFennickInputTagCount, m_nFennickInputRealCount,
                                                m_nFennickInputIntegerCount, graft)
          : m_DriveInterface.GetFennickGraftXML(nIOType, m_nFennickOutputTagCount, m_nFennickOutputRealCount,
                                                m_nFennickOutputIntegerCount, graft);
  if (!graftMade) return 0;
  TRACE_DUMP(3, u"  --CDriveInterface::OnUpdateFennickDatatype 12", "Graft XML:\n\n %s", graft.GetString());
  CString newTypeXml;
  // Binds the direction and the fixed last argument, so the graft code supplies just the old name
  // and a checksum and gets the new type's name back.
  const auto newName = [&](const CString& oldName, uint32_t checksum, CString& name) {
    return CreateNewDataTypeName(nIOType, oldName, name, checksum, 1);
  };
  if (!data_types::GraftAfterPredefinedMembers(exportedXml, predefined, graft, newName, newTypeXml)) {
    TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateFennickDatatype 12",
               "ERROR: the exported data type has fewer than %d predefined members or cannot be grafted", predefined);
    return 0;
  }
  TRACE_DUMP(3, u"  --CDriveInterface::OnUpdateFennickDatatype 13", "New XML:\n\n %s", newTypeXml.GetString());
  // The tag is written from here on. The steps before only read from it, so a failure in any of
  // them leaves its data type as it was.
  initialize->BeginDataTypeImport();
  initialize->ImportDataType(CComBSTR(newTypeXml.GetString()));
  // The second export serves the trace alone, so it is made only while debug dumping is on.
  if (g_bDumpDebugData) {
    CComBSTR confirmed;
    tag->ExportDataTypes(&confirmed);
    TRACE_DUMP(3, u"  --CDriveInterface::OnUpdateFennickDatatype 14", "Confirmed New XML:\n\n %s",
               confirmed.m_str != nullptr ? confirmed.m_str : u"");
  }
  // Reached only after an import; the early returns of 1 above are not counted.
  CountDataTypeImport();
  return 1;
}
