// Module-type files: where they are (the folder that the machine-wide key's "VeskPath" names), which product
// codes each describes, and the member text of the device at a port built from the matching file, every
// member name prefixed by the port's name. Also whether a port is occupied, and the default name a multi-drive
// module gives a newly added drive.
#include <vector>

#include "PVComponents/FilePath.h"
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"
#include "model/MachineFolders.h"
#include "model/ModuleTypeFiles.h"
#include "services/SlotNames.h"

namespace {

constexpr WCHAR kVeskPathValue[] = u"VeskPath";
constexpr WCHAR kModuleTypeFilePattern[] = u"PS*.xml";
constexpr LONG kParameterTagSelection = 122;
constexpr int kFamilyWithTagSelection = 9;

// Each default text holds two %d, and DefaultMembers passes the port number exactly twice. A
// member added here needs one more argument there.
constexpr char16_t kDefaultInputMembers[] =
    u"<Member Name=\"Drive_%d_DriveStatus\" DataType=\"INT\" Radix=\"Binary\" />"
    u"<Member Name=\"Drive_%d_OutputFreq\" DataType=\"INT\" Radix=\"Decimal\" />";
constexpr char16_t kDefaultOutputMembers[] =
    u"<Member Name=\"Drive_%d_LogicCommand\" DataType=\"INT\" Radix=\"Binary\" />"
    u"<Member Name=\"Drive_%d_FreqCommand\" DataType=\"INT\" Radix=\"Decimal\" />";

// An nIOType of 1 selects the input members and any other value the output members. Port 3 with
// type 1 gives Drive_3_DriveStatus and Drive_3_OutputFreq.
CString DefaultMembers(int nPort, int nIOType) {
  CString text;
  text.Format(nIOType == 1 ? kDefaultInputMembers : kDefaultOutputMembers, nPort, nPort);
  return text;
}

}  // namespace

// The folder is read into a local, so csFolder keeps its old content whenever 0 is returned.
int CDriveInterface::GetVeskXmlPath(CString& csFolder) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetVeskXmlPath 01";
  CString folder;
  switch (drive_model::ReadMachineFolder(kVeskPathValue, folder)) {
    case drive_model::FolderRead::kNoKey:
      TRACE_DUMP(1, kTag, "Registry Key could not be opened: %s", drive_model::kDrivesKey);
      return 0;
    case drive_model::FolderRead::kNoValue:
      TRACE_DUMP(1, kTag, "ERROR: Registry Key has no value: %s", drive_model::kDrivesKey);
      return 0;
    case drive_model::FolderRead::kNotAbsolute:
      TRACE_DUMP(1, kTag, "ERROR: Registry Key names no absolute folder: %s", drive_model::kDrivesKey);
      return 0;
    case drive_model::FolderRead::kRead: break;
  }
  csFolder = folder;
  return 1;
}

// Returns 1 on every path, even when the folder is unknown or no file matches, so a caller can
// tell the outcome only from the size of files.
int CDriveInterface::GetModuleTypeFiles(CStringArray& files) {
  files.RemoveAll();
  CString folder;
  if (!GetVeskXmlPath(folder)) return 1;
  CFilePath pattern(folder);
  if (!pattern.Append(kModuleTypeFilePattern)) return 1;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.GetPath(), &found);
  if (search == INVALID_HANDLE_VALUE) return 1;
  // FindFirstFileW has already filled found, hence the test at the end. A continue jumps to that
  // test, so a skipped entry still moves the search on.
  do {
    // Only the folder's own files: no sub-folder, nothing a name could lead out to.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const CString name(found.cFileName);
    if (name.Find(u'\\') >= 0 || name.Find(u'/') >= 0) continue;
    CFilePath path(folder);
    if (path.Append(name)) files.Add(path.GetPath());
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 1;
}

// Returns 0 with codes left empty when the product codes cannot be read from the file.
int CDriveInterface::ReadModuleTypeProductCodes(const CString& csPath, CDWordArray& codes) {
  codes.RemoveAll();
  std::vector<int> read;
  if (!module_types::ReadProductCodes(module_types::LoadFile(csPath), read)) return 0;
  for (int code : read) codes.Add(static_cast<DWORD>(code));
  return 1;
}

// Builds two parallel arrays: paths[k] is the file that describes codes[k]. A file with codes 5
// and 6 adds its path twice, once beside each code. A file whose codes cannot be read is left out
// without failing the list.
int CDriveInterface::GetModuleTypeList(CStringArray& paths, CDWordArray& codes) {
  paths.RemoveAll();
  codes.RemoveAll();
  CStringArray files;
  GetModuleTypeFiles(files);
  for (INT_PTR i = 0; i < files.GetSize(); ++i) {
    CDWordArray fileCodes;
    if (!ReadModuleTypeProductCodes(files[i], fileCodes)) continue;
    for (INT_PTR j = 0; j < fileCodes.GetSize(); ++j) {
      paths.Add(files[i]);
      codes.Add(fileCodes[j]);
    }
  }
  return 1;
}

// Takes the parallel arrays that GetModuleTypeList fills. The default members are returned when
// the port has no positive family code or no file describes it. Once a file is matched, a failure
// to get the port's name, the file's top element or the tag selection gives an empty text instead.
CString CDriveInterface::GetPortMembersXML(int nPort, const CStringArray& paths, const CDWordArray& codes,
                                           int nIOType, int nModuleType) {
  const int family = GetDeviceFamilyCode(nModuleType, nPort);
  if (family <= 0) return DefaultMembers(nPort, nIOType);
  CString file;
  // The first match wins, so when two files carry the same code the earlier in the list is used.
  // The cast undoes the one made when ReadModuleTypeProductCodes stored the int as a DWORD.
  for (INT_PTR i = 0; i < codes.GetSize() && i < paths.GetSize(); ++i) {
    if (static_cast<int>(codes[i]) == family) {
      file = paths[i];
      break;
    }
  }
  if (file.IsEmpty()) return DefaultMembers(nPort, nIOType);
  CString portName;
  if (!GetPortName(nModuleType, nPort, portName)) return CString();
  // An unnamed port gets the same prefix as in the default members, such as Drive_3 for port 3.
  if (portName.IsEmpty()) portName.Format(u"Drive_%d", nPort);
  const IXMLDOMNodePtr top = module_types::TopElement(module_types::LoadFile(file));
  if (top == nullptr) return CString();

  CString dataTypeName;
  if (family == kFamilyWithTagSelection) {
    // GetPortSchemaInstance takes the port first, while GetDeviceFamilyCode takes the module type
    // first. Both are ints, so a swap would compile unnoticed.
    const int instance = GetPortSchemaInstance(nPort, nModuleType);
    LONG selection = 0;
    if (instance <= 0 || m_pIQXDriveParameter == nullptr ||
        FAILED(m_pIQXDriveParameter->GetParameterValue(instance, kParameterTagSelection, 0, &selection)))
      return CString();
    // A selection of 1 gives the prefix P_, any other value V_.
    const CString tagPrefix = selection == 1 ? u"P_" : u"V_";
    dataTypeName = module_types::ConnectionDataTypeName(top, nIOType == 1, &tagPrefix);
  } else {
    dataTypeName = module_types::ConnectionDataTypeName(top, nIOType == 1, nullptr);
  }
  return module_types::PortMembersText(top, dataTypeName, portName);
}

CString CDriveInterface::PrefixMemberNames(IXMLDOMElement* pMember, const CString& csPrefix) {
  return module_types::PrefixMemberNames(IXMLDOMNodePtr(static_cast<IXMLDOMNode*>(pMember)), csPrefix);
}

int CDriveInterface::GetIOPieces(IXMLDOMElement* pMembers, CString& csBinaryMemberName, CString& csOtherMemberName,
                                 int* pnLongestNameLength) {
  const char* failure = nullptr;
  const bool read = module_types::ReadIOPieces(IXMLDOMNodePtr(static_cast<IXMLDOMNode*>(pMembers)),
                                               csBinaryMemberName, csOtherMemberName, pnLongestNameLength, &failure);
  // The trace depends on failure and the result on read, two separate outcomes of the call. The
  // text is narrow, so it needs %hs in the wide format.
  if (failure != nullptr) TRACE_DUMP(1, u"  --CDriveInterface::GetIOPieces 01", "%hs", failure);
  return read ? 1 : 0;
}

// A port counts as occupied when it has a positive schema instance or a non-empty definition key.
// On a return of 0 the flag, if given, is also 0, so check the result before taking the port as
// free.
int CDriveInterface::IsPortOccupied(int nModuleType, int nPort, int* pbOccupied) {
  if (pbOccupied == nullptr) return 0;
  *pbOccupied = 0;
  const int instance = GetPortSchemaInstance(nPort, nModuleType);
  CString key;
  // The English copies keep no definitions of their own.
  if (nModuleType != kTreeEnglish && nModuleType != kTreeEnglishCache &&
      !GetPortDefinition(GetDefinitionKindForTree(nModuleType), nPort, key))
    return 0;
  *pbOccupied = instance > 0 || !key.IsEmpty() ? 1 : 0;
  return 1;
}

bool CDriveInterface::IsDefaultPortName(int nFamily, const CString& csName) {
  return slot_names::IsDefault(nFamily, csName.View());
}

// Succeeds without renaming when no connected comm module is used or nPort is that module's own
// port. Otherwise the result is that of SetPortName.
int CDriveInterface::AssignDefaultPortName(int nModuleType, int nPort) {
  if (!m_bUsesConnectedCommModule || nPort == GetConnectedCommModulePort(nModuleType)) return 1;
  const int family = GetDeviceFamilyCode(nModuleType, nPort);
  if (family < 0) return 0;
  const CString prefix(slot_names::DefaultPrefix(family));
  // Collects the names of the other ports that begin with the same prefix. The port itself is left
  // out, so its current name does not block its own letter.
  std::vector<CString> taken;
  for (int port = 0; port < kModelPortCount; ++port) {
    CString name;
    if (port != nPort && GetPortName(nModuleType, port, name) && name.Find(prefix.GetString()) == 0)
      taken.push_back(name);
  }
  CString name = prefix;
  // Takes the first letter that ends none of the collected names: if they end in the first and
  // third letters, the second is used. When every letter is taken, the name stays the bare prefix.
  for (char16_t letter = slot_names::kFirstLetter; letter <= slot_names::kLastLetter; ++letter) {
    bool used = false;
    for (const CString& other : taken)
      if (!other.IsEmpty() && other[other.GetLength() - 1] == letter) used = true;
    if (!used) {
      name += letter;
      break;
    }
  }
  return SetPortName(nModuleType, nPort, name);
}
