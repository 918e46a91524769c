// The connection's data types kept in step with the drive model: exported from the host's tags, cut back to
// the members the type definition fixes, grafted with the members the drive produces now, renamed by the
// checksum of those members, kept as a stored copy and imported into the tag.
#include <algorithm>

#include "PVComponents/TraceLog.h"
#include "extension/DataTypeXml.h"
#include "extension/DriveModuleMdlExt.h"
#include "host/ModuleData.h"

namespace {

constexpr LONG kProductTypeEmbeddedController = 125;

bool IsOneOf(LONG value, std::initializer_list<LONG> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Product codes of the drives whose data types take the indirect members.
bool IsIndirectProductCode(LONG code) { return IsOneOf(code, {1168, 2192, 3216, 6288, 6544}); }

// Product codes whose status and command words are DINT whatever the type says.
bool HasDintWord(LONG code) {
  // The list includes all five codes of IsIndirectProductCode, so the indirect members are built
  // with DINT words too.
  return IsOneOf(code, {72, 73, 74, 76, 77, 78, 103, 104, 105, 106, 111, 120, 121, 122, 1168, 1169, 2192, 3216,
                        6288, 6544});
}

}  // namespace

// Gives the safety connection an id that fits the classing by the last two decimal digits: 115 %
// 100 is 15. Other ids pass unchanged, including the 0 that means no id.
LONG CDriveModuleMdlExt::ClassifiedConfigId(LONG lConfigId) {
  return lConfigId == kConfigIdSafetyConnection ? 115 : lConfigId;
}

// Types 140, 142 and 143 qualify whatever their code; 110 and 128 need an indirect code as well.
// Type 128 with code 2192 qualifies, with code 72 it does not.
bool CDriveModuleMdlExt::CarriesSixteenLinks(LONG productType, LONG productCode) {
  return IsOneOf(productType, {140, 142, 143}) || (IsOneOf(productType, {110, 128}) && IsIndirectProductCode(productCode));
}

// Takes the id as GetConfigId returns it, not the result of ClassifiedConfigId.
LONG CDriveModuleMdlExt::ConnectionIndexOf(LONG lConfigId) { return lConfigId == kConfigIdSafetyConnection ? 2 : 0; }

const char16_t* CDriveModuleMdlExt::StoredDataTypeProperty(int nIOType) {
  return nIOType == 1 ? u"IO_XML_INPUT" : u"IO_XML_OUTPUT";
}

// Returns an empty pointer without a module or after a failed call, so callers have to test it
// before use.
CComPtr<ITypeDefinition> CDriveModuleMdlExt::GetTypeDefinition() {
  CComPtr<ITypeDefinition> definition;
  if (m_pModule == nullptr) return definition;
  const HRESULT hr = m_pModule->get_TypeDefinitionInterface(&definition);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetTypeDefinition 01", "ERROR: Failed calling get_TypeDefinitionInterface(): %08X",
               hr);
    definition.Release();
  }
  return definition;
}

// 0 stands for every failure, and callers stop on it; an id that really is 0 would be treated the
// same way.
LONG CDriveModuleMdlExt::GetConfigId() {
  CComPtr<ITypeDefinition> definition = GetTypeDefinition();
  if (definition == nullptr) return 0;
  LONG configId = 0;
  const HRESULT hr = definition->get_ConfigID(&configId);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetConfigId 01", "ERROR: Failed calling get_ConfigID(): %08X", hr);
    return 0;
  }
  return configId;
}

// Returns 1 only with a verdict, and *pbClassic is written only then. The last two digits decide:
// 203 gives 3 and is classic, 112 gives 12 and is not, 107 gives 7 and has no verdict.
int CDriveModuleMdlExt::IsUsingClassicDatalinks(int* pbClassic) {
  if (pbClassic == nullptr || m_pModule == nullptr) return 0;
  CComPtr<IModuleInternal> internal;
  const HRESULT hr = m_pModule->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::IsUsingClassicDatalinks 01", "ERROR: Failed QI on pIModuleInternal: %08X", hr);
    return 0;
  }
  const LONG configId = ClassifiedConfigId(GetConfigId());
  if (configId == 0) return 0;
  const LONG type = configId % 100;
  TRACE_DUMP(2, u"  --CDriveInterface::IsUsingClassicDatalinks 04", "lConfigID: %ld lType: %ld",
             static_cast<LONG>(configId), static_cast<LONG>(type));
  if (type >= 0 && type <= 4) {
    *pbClassic = 1;
    return 1;
  }
  if ((type >= 10 && type <= 15) || type == 20) {
    *pbClassic = 0;
    return 1;
  }
  return 0;
}

// Builds prefix, mark, checksum, direction and instance. For nIOType 1, product type 143 and
// checksum 0xBEEF, "XY:Drive_12345678:I:0" cut at the first underscore gives "XY:Drive", then
// "_E_", "0000BEEF", ":I:" and the tail "0": "XY:Drive_E_0000BEEF:I:0".
int CDriveModuleMdlExt::CreateNewDataTypeName(int nIOType, const CString& csOldName, CString& csNewName,
                                              uint32_t lChecksum, int bCutAtLastUnderscore) {
  if (m_pModule == nullptr) return 0;
  LONG productType = 0;
  HRESULT hr = m_pModule->get_ProductType(&productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::CreateNewDataTypeName 01", "ERROR: calling get_ProductType: %08X", hr);
    return 0;
  }
  LONG productCode = 0;
  hr = m_pModule->get_ProductCode(&productCode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::CreateNewDataTypeName 02", "ERROR: calling get_ProductCode: %08X", hr);
    return 0;
  }
  // Cutting at the first underscore also drops a mark such as "E_" from an earlier renaming;
  // cutting at the last one keeps it in the prefix. A name without an underscore leaves the prefix
  // empty.
  const int underscore = bCutAtLastUnderscore ? csOldName.ReverseFind(u'_') : csOldName.Find(u'_');
  CString name = underscore >= 0 ? csOldName.Left(underscore) : CString();
  name += u"_";
  // The product type is tested before the code, so a 143 with an indirect code gets "E_" alone.
  // Other drives with an indirect code get a second underscore.
  if (productType == 143)
    name += u"E_";
  else if (productType == 142)
    name += u"R_";
  else if (productType == 140)
    name += u"C_";
  else if (IsIndirectProductCode(productCode))
    name += u"_";
  CString checksum;
  checksum.Format("%08X", static_cast<unsigned>(lChecksum));
  name += checksum;
  name += nIOType == 1 ? u":I:" : u":O:";
  // The instance part: as many trailing characters as the prefix before the first colon is long, less one.
  const int colon = csOldName.Find(u':');
  // Find returns -1 when there is no colon, which makes the tail empty rather than negative.
  const int tail = std::min(std::max(colon - 1, 0), csOldName.GetLength());
  name += csOldName.Right(tail);
  csNewName = name;
  return 1;
}

// Supplies the two callbacks that data_types::GraftDataTypes works with: one for the new members,
// one for the new type name. An empty result means failure; AreDatatypesDirty takes "1" as no
// change needed and anything else as the new XML.
CString CDriveModuleMdlExt::GraftDataTypeXML(int nIOType, const CString& csExportedXml, CString& csNewTypeName) {
  if (m_pModule == nullptr) return CString();
  LONG productType = 0;
  HRESULT hr = m_pModule->get_ProductType(&productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::OnUpdateDatatype 02", "ERROR: calling get_ProductType: %08X", hr);
    return CString();
  }
  LONG productCode = 0;
  hr = m_pModule->get_ProductCode(&productCode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::OnUpdateDatatype 11.1", "ERROR: calling get_ProductCode: %08X", hr);
    return CString();
  }
  data_types::GraftRequest request;
  // Captures this call's locals by reference, so the request must not be kept beyond the
  // GraftDataTypes call below.
  request.graftText = [&](const CString& statusType, CString& graft, bool& nothingToChange) {
    const CString wordType = HasDintWord(productCode) ? CString(u"DINT") : statusType;
    int ok = 0;
    if (productCode == 34048 || productCode == 35840) {
      // Success with an empty graft means there are no peripheral members to add, which is
      // reported as nothing to change and not as an error.
      ok = m_DriveInterface.GetPeripheralMembersXML(nIOType, wordType, graft);
      if (ok && graft.IsEmpty()) nothingToChange = true;
    } else if (IsIndirectProductCode(productCode)) {
      if (IsOneOf(productType, {120, 123, 129, 152})) {
        ok = m_DriveInterface.GetIndirectGraftXML(1, nIOType, wordType, graft);
      } else if (CarriesSixteenLinks(productType, productCode)) {
        // The code is already known to be indirect here, so this branch takes types 110, 128, 140,
        // 142 and 143.
        ok = m_DriveInterface.GetIndirectGraftXML(2, nIOType, wordType, graft);
      } else {
        // No member list exists for such a drive: grafting nothing under a checksum of 0 would mislabel it.
        TRACE_DUMP(1, u"  --CDriveModuleMdlExt::GraftDataTypeXML 01",
                   "ERROR: no member list for product code %ld with product type %ld",
                   static_cast<LONG>(productCode), static_cast<LONG>(productType));
        return 0;
      }
    } else {
      ok = m_DriveInterface.GetGraftXML(nIOType, wordType, graft);
    }
    if (ok && !nothingToChange)
      TRACE_DUMP(3, u"  --CDriveInterface::OnUpdateDatatype 12", "Graft XML:\n\n %s", graft.GetString());
    return ok;
  };
  request.newName = [&](const CString& oldName, uint32_t checksum, CString& newName) {
    if (CreateNewDataTypeName(nIOType, oldName, newName, checksum, 0)) return 1;
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::GraftDataTypeXML 02", "ERROR: no data type name can be formed from %s",
               oldName.GetString());
    return 0;
  };
  CString newXml = data_types::GraftDataTypes(csExportedXml, request, csNewTypeName);
  if (!newXml.IsEmpty() && newXml != u"1")
    TRACE_DUMP(3, u"  --CDriveInterface::OnUpdateDatatype 13", "New XML:\n\n %s", newXml.GetString());
  return newXml;
}

// Reads the first two member names of the connection's exported types and keeps them for later. It
// also returns 1 when there was nothing to do, so success does not prove that names were read.
int CDriveModuleMdlExt::SavePredefinedTags(int nIOType, LONG lProductType, LONG lConfigId) {
  TRACE_DUMP(2, u"  --CDriveInterface::SavePredefinedTags 01", "nIOType: %d lProductType: %d", nIOType,
             static_cast<int>(lProductType));
  // The saved flags stay unset on this early return, so a call after initialisation still reads
  // the tags.
  if (!m_bPostInitComplete) return 1;
  if (lProductType == kProductTypeEmbeddedController) return SaveFennickPredefinedTags(nIOType);
  // Each direction is read once. Its flag is set only after the names are stored, so a failed read
  // is tried again at the next call.
  if ((nIOType == 1 && m_bInputTagsSaved) || (nIOType == 2 && m_bOutputTagsSaved)) return 1;
  if (m_pModule == nullptr) return 0;
  CComPtr<IConnection> connection;
  HRESULT hr = m_pModule->get_ConnectionInterface(ConnectionIndexOf(lConfigId), &connection);
  if (FAILED(hr) || connection == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::SavePredefinedTags 02", "ERROR: Failed calling get_ConnectionInterface(): %08X",
               hr);
    return 0;
  }
  CComPtr<ITag> tag;
  hr = nIOType == 1 ? connection->get_InputTagInterface(&tag) : connection->get_OutputTagInterface(&tag);
  if (FAILED(hr) || tag == nullptr) {
    if (nIOType == 1)
      TRACE_DUMP(1, u"  --CDriveInterface::SavePredefinedTags 03", "ERROR: Failed calling get_InputTagInterface(): %08X",
                 hr);
    else
      TRACE_DUMP(1, u"  --CDriveInterface::SavePredefinedTags 03",
                 "ERROR: Failed calling get_OutputTagInterface(): %08X", hr);
    return 0;
  }
  CComBSTR exported;
  hr = tag->ExportDataTypes(&exported);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SavePredefinedTags 04", "ERROR: Failed calling ExportDataTypes(): %08X", hr);
    return 0;
  }
  const CString exportedXml(exported.m_str != nullptr ? exported.m_str : u"");
  TRACE_DUMP(3, u"  --CDriveInterface::SavePredefinedTags 05", "Existing XML:\n\n %s", exportedXml.GetString());
  CString first, second;
  data_types::ReadPredefinedNames(exportedXml, first, second);
  // For inputs the two names are status and feedback, for outputs command and reference. Both this
  // object and m_DriveInterface hold them, so they must be set together.
  if (nIOType == 1) {
    m_csStatusTag = first;
    m_csFeedbackTag = second;
    m_DriveInterface.SetStatusTagName(first);
    m_DriveInterface.SetFeedbackTagName(second);
    TRACE_DUMP(3, u"  --CDriveInterface::SavePredefinedTags 06", "StatusTag: %s FeedbackTag: %s", first.GetString(),
               second.GetString());
    m_bInputTagsSaved = 1;
  } else {
    m_csCommandTag = first;
    m_csReferenceTag = second;
    m_DriveInterface.SetCommandTagName(first);
    m_DriveInterface.SetReferenceTagName(second);
    TRACE_DUMP(3, u"  --CDriveInterface::SavePredefinedTags 07", "CommandTag: %s ReferenceTag: %s", first.GetString(),
               second.GetString());
    // Values other than 1 and 2 are read as outputs but not marked as saved, so they leave a later
    // read for 2 open.
    if (nIOType == 2) m_bOutputTagsSaved = 1;
  }
  return 1;
}
