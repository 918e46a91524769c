// Member lists from module-type files: the peripherals' members of the connection, one port's member pieces,
// the product codes the files describe, and the type definition choices of a family.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"
#include "model/ModuleTypeFiles.h"
#include "model/TypeDefinitionChoices.h"

namespace {

constexpr int kHighestPeripheralPort = 4;
// The port member texts are asked of the working tree for the peripheral list and of the edit cache for the
// port-type list.
constexpr int kPeripheralListTree = kTreeWorking;
constexpr int kPortTypeListTree = kTreeCache;
constexpr int kFamilyWithTypeDefinitionChoices = 9;
constexpr char16_t kPadMember[] = u"<Member Name=\"pad\" DataType=\"DINT\" Hidden=\"1\" />";

}  // namespace

int CDriveInterface::GetPeripheralMembersXML(int nIOType, const CString& /*csWordType*/, CString& csXml) {
  csXml.Empty();
  CStringArray paths;
  CDWordArray codes;
  GetModuleTypeList(paths, codes);
  CString gathered;
  bool started = false;
  for (int port = kHighestPeripheralPort; port >= 0; --port) {
    // The walk starts at the highest port with a device; below it every port counts until one gives nothing.
    if (!started && GetDeviceFamilyCode(kTreeWorking, port) < 0) continue;
    started = true;
    const CString text = GetPortMembersXML(port, paths, codes, nIOType, kPeripheralListTree);
    if (text.IsEmpty()) break;
    gathered = text + gathered;
  }
  if (gathered.IsEmpty()) return 1;
  csXml = u"<Members>";
  if (nIOType == 1) csXml += kPadMember;
  csXml += gathered;
  csXml += u"</Members>";
  return 1;
}

int CDriveInterface::GetModuleTypeProductCodeList(CString& csList) {
  CStringArray paths;
  CDWordArray codes;
  GetModuleTypeList(paths, codes);
  CString list;
  for (INT_PTR i = 0; i < codes.GetSize(); ++i) {
    CString entry;
    entry.Format(u"%d;", static_cast<int>(codes[i]));
    list += entry;
  }
  csList = list;
  return list.IsEmpty() ? 0 : 1;
}

int CDriveInterface::GetPortTypeMembersXML(int nPort, CString& csText1, CString& csText2, CString& csText3,
                                           CString& csText4, int* pnNumber) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetPortTypeMembersXML 01";
  csText1.Empty();
  csText2.Empty();
  csText3.Empty();
  csText4.Empty();
  if (pnNumber == nullptr) return 0;
  *pnNumber = 0;
  CStringArray paths;
  CDWordArray codes;
  GetModuleTypeList(paths, codes);
  CString* pieces[2][2] = {{&csText1, &csText2}, {&csText3, &csText4}};
  for (int nIOType = 1; nIOType <= 2; ++nIOType) {
    const CString text = GetPortMembersXML(nPort, paths, codes, nIOType, kPortTypeListTree);
    if (text.IsEmpty()) return 0;
    const IXMLDOMDocumentPtr document = module_types::LoadText(u"<Members>" + text + u"</Members>");
    if (document == nullptr) return 0;
    int count = 0;
    const char* failure = nullptr;
    // The document's first child is the member list.
    if (!module_types::ReadIOPieces(IXMLDOMNodePtr(document), *pieces[nIOType - 1][0], *pieces[nIOType - 1][1],
                                    &count, &failure)) {
      if (failure != nullptr) TRACE_DUMP(1, kTag, "%hs", failure);
      return 0;
    }
    if (count > *pnNumber) *pnNumber = count;
  }
  return 1;
}

int CDriveInterface::GetTypeDefinitionChoiceList(int nFamilyCode, CString& csChoices) {
  csChoices.Empty();
  if (nFamilyCode != kFamilyWithTypeDefinitionChoices) return 1;
  CStringArray paths;
  CDWordArray codes;
  GetModuleTypeList(paths, codes);
  CString file;
  for (INT_PTR i = 0; i < codes.GetSize() && i < paths.GetSize(); ++i) {
    if (static_cast<int>(codes[i]) == nFamilyCode) {
      file = paths[i];
      break;
    }
  }
  if (file.IsEmpty()) return 0;
  return module_types::ReadTypeDefinitionChoices(module_types::LoadFile(file), m_nLocale, csChoices) ? 1 : 0;
}
