// The module's attributes by code: integers, flags and texts read from the drive model, the object or the
// host, and the texts written to it. A code not listed fails and writes nothing.
#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "model/ServicesGlobals.h"
#include "host/ModuleData.h"
#include "services/DriveModuleCodes.h"

namespace {

// The old string is freed first, so the target must hold null or a BSTR its caller owns; an
// uninitialised pointer would be freed as if it were one. The explicit length keeps a null
// character inside the text from cutting it short.
void ModuleAttributesReplaceText(BSTR* target, const CString& text) {
  SysFreeString(*target);
  *target = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
}

// A null BSTR is a legal empty string in COM, so it becomes an empty text here. The length comes
// from the BSTR's own length prefix and not from a search for the terminator.
CString ModuleAttributesTextOf(BSTR text) { return text != nullptr ? CString(text, static_cast<int>(SysStringLen(text))) : CString(); }

// The texts of the model's error codes 100 to 119 (113 and 119 are formats), by code.
constexpr const char16_t* kErrorTexts[] = {
    u"Module OK",
    u"Could not find drive database server.  Please verify that Overlund Suite and Netwick were properly installed.",
    u"Could not create default object tree.  This problem can be fixed from the Module Definition dialog.",
    u"Could not create object tree from extended properties.  Please verify that project is not corrupt.  This "
    u"problem might be able to be fixed from the Module Definition dialog.",
    u"Could not load CIP Key data from Module.  Please verify that project is not corrupt.  This problem might be "
    u"able to be fixed from the Module Definition dialog.",
    u"Could not load drive level data from module properties.  This problem can be fixed from the Module Definition "
    u"dialog.",
    u"Could not load drive device definitions from module properties.  This problem can be fixed from the Module "
    u"Definition dialog.",
    u"Could not load device configuration data from module properties.  This problem can be fixed from the Module "
    u"Definition dialog.",
    u"Could not load device CCV data from module properties.  This problem can be fixed from the Module Definition "
    u"dialog.",
    u"Could not connect to drive database server.  Please verify that Overlund Suite was properly installed.",
    u"Failed to create IExtendedProperties Interface.  Please verify that Overlund Suite was properly installed.",
    u"No host device definition.  This problem can be fixed from the Module Definition dialog.",
    u"Failed to create host device.  This problem can be fixed from the Module Definition dialog.",
    nullptr,
    u"Failed to add peripheral device",
    u"Failed to set temporary path",
    u"No host device.    This problem can be fixed from the Module Definition dialog.",
    u"Failed to set default revision",
    u"Failed to create connected comm module.  Please verify that the database for the connected comm module has been "
    u"created.  This problem can be fixed from the Module Definition dialog.",
    nullptr,
};
// The IDs of the two port messages lie outside 100 to 119, where a string's ID is the error code
// itself.
constexpr UINT kStringCreateFailedAtPort = 155;
constexpr UINT kStringMissingDatabaseAtPort = 165;
// The arguments are given in the order device name, port number, address. The text loaded for
// either message has to keep its placeholders as %s, %d, %s in that order, because ErrorText
// passes the same three to both.
constexpr char16_t kCreateFailedAtPort[] =
    u"Failed to create %s at port %d. You can:\n 1.) Connect to a drive containing this device and use the Create "
    u"Database function\n2.) Go to %s and download the missing database file\n3.) Delete the peripheral\n4) Delete "
    u"the drive and re-create it.";
constexpr char16_t kMissingDatabaseAtPort[] =
    u"Missing database file for %s at port %d.   You can:\n 1.) Connect to a drive containing this device and use the "
    u"Create Database function\n2.) Go to %s and download the missing database file\n3.) Delete the peripheral";

}  // namespace

// Gives the failed device's name for a message and never an empty text: a port below 0 is not
// looked up, and a port without a name, like no port at all, ends in the generic "peripheral
// device".
CString CDriveModuleMdlExt::FailedPeripheralName() {
  // Starting at -1 lets a call that reports no port be told from port 0, which is looked up like
  // the others.
  int port = -1;
  m_DriveInterface.GetFailedPort(&port);
  CString name;
  if (port >= 0) m_DriveInterface.GetPortDeviceName(port, name);
  if (name.IsEmpty() || port == -1) name = u"peripheral device";
  return name;
}

// Builds the text in order of precedence: the two messages that name a port, then the refused
// stored value, then the table. The first step has to come before the table, whose entries for 113
// and 119 are null because those messages need arguments.
CString CDriveModuleMdlExt::ErrorText(int nCode) {
  if (nCode == drive_module::kErrorPeripheralNotCreated || nCode == drive_module::kErrorPeripheralDatabaseMissing) {
    int port = -1;
    m_DriveInterface.GetFailedPort(&port);
    const CString name = FailedPeripheralName();
    const CString address = CDriveInterface::DatabaseUpdatesAddress();
    CString text;
    if (nCode == drive_module::kErrorPeripheralNotCreated)
      text.Format(LoadServicesString(kStringCreateFailedAtPort, kCreateFailedAtPort), name, port, address);
    else
      text.Format(LoadServicesString(kStringMissingDatabaseAtPort, kMissingDatabaseAtPort), name, port, address);
    return text;
  }
  // The model's own text is used only while it holds a refused value; without one the same code
  // goes on to its fixed text below.
  if (nCode == drive_module::kErrorStoredValueRefused && m_DriveInterface.HasRefusedStoredValue())
    return m_DriveInterface.RefusedStoredValueText();
  // The table has 20 entries, so this range check is what keeps the index inside it: 99 and 120
  // both give the invalid text.
  if (nCode < 100 || nCode > 119) return CString(u"Invalid Error Code");
  // The code serves twice, as string ID and, less 100, as index. Code 114 asks for string 114
  // together with entry 14, "Failed to add peripheral device".
  return LoadServicesString(static_cast<UINT>(nCode), kErrorTexts[nCode - 100]);
}

// Collects the answer in a local and copies it out only after the switch, so each failing return
// leaves the caller's variable as it was. The meaning of nData depends on the code: a port, a
// schema instance, a direction, or nothing.
STDMETHODIMP CDriveModuleMdlExt::GetModuleAttribute(int nModuleType, int nAttributeType, int nData,
                                                   int* pnAttributeValue) {
  // Has to stand before any work that uses module resources: it makes this DLL's MFC state current
  // until the method returns, so that strings are looked up in this module and not in the host
  // program.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (pnAttributeValue == nullptr) return E_POINTER;
  CDriveInterface& model = m_DriveInterface;
  const int t = nModuleType;
  int value = 0;
  switch (nAttributeType) {
    case drive_module::kAttrDriveSchemaInstance: value = model.GetHostSchemaInstance(t); break;
    case drive_module::kAttrPortSchemaInstance: value = model.GetPortSchemaInstance(nData, t); break;
    // The reverse of the code before it: nData is the schema instance and the answer is its port.
    // An instance that is not found is a failure, not a port of 0.
    case drive_module::kAttrPortOfSchemaInstance:
      if (!model.FindPortOfSchemaInstance(nData, &value, t)) return E_FAIL;
      break;
    case drive_module::kAttrBrandCode: value = model.GetDeviceBrandCode(t, nData); break;
    case drive_module::kAttrLanguageCode: value = model.GetDeviceLanguageCode(t, nData); break;
    case drive_module::kAttrFamilyCode: value = model.GetDeviceFamilyCode(t, nData); break;
    case drive_module::kAttrConfigCode: value = model.GetDeviceConfigCode(t, nData); break;
    // nData is the port whose device is asked; the revision flags below pass 0 here for the drive
    // itself when no connected comm module is used.
    case drive_module::kAttrMajorRevision: value = model.GetMajorRevision(t, nData); break;
    case drive_module::kAttrMinorRevision: value = model.GetMinorRevision(t, nData); break;
    // There is one such port for a tree, so nData has no meaning here and anything but 0 is
    // refused.
    case drive_module::kAttrConnectedCommPort:
      if (nData != 0) return E_FAIL;
      value = model.GetConnectedCommModulePort(t);
      break;
    case drive_module::kAttrDriveClass: GetHostFamilyClass(&value); break;
    case drive_module::kAttrOnlineDeviceStatus: value = model.m_nOnlineUpdateValue; break;
    case drive_module::kAttrCorrelationState: value = model.m_nComparisonState; break;
    // The predefined counts are kept by this object and not by the model, so nModuleType plays no
    // part. nData picks the direction, 1 for input and 2 for output: the real count with nData 2
    // answers m_nFennickOutputRealCount.
    case drive_module::kAttrPredefinedMemberCount:
    case drive_module::kAttrPredefinedRealCount:
    case drive_module::kAttrPredefinedIntegerCount: {
      if (nData != 1 && nData != 2) return E_FAIL;
      const bool input = nData == 1;
      if (nAttributeType == drive_module::kAttrPredefinedMemberCount)
        value = input ? m_nFennickInputTagCount : m_nFennickOutputTagCount;
      if (nAttributeType == drive_module::kAttrPredefinedRealCount)
        value = input ? m_nFennickInputRealCount : m_nFennickOutputRealCount;
      if (nAttributeType == drive_module::kAttrPredefinedIntegerCount)
        value = input ? m_nFennickInputIntegerCount : m_nFennickOutputIntegerCount;
      break;
    }
    // The six codes go on unchanged to GetSAAttribute, which tells them apart itself; a new
    // assembly code has to be known in both places.
    case drive_module::kAttrAssemblyInputMembers:
    case drive_module::kAttrAssemblyInputReals:
    case drive_module::kAttrAssemblyInputDints:
    case drive_module::kAttrAssemblyOutputMembers:
    case drive_module::kAttrAssemblyOutputReals:
    case drive_module::kAttrAssemblyOutputDints:
      if (!GetSAAttribute(nAttributeType, nData, &value)) return E_FAIL;
      break;
    case drive_module::kAttrLastErrorCode: value = model.GetLastErrorCode(); break;
    case drive_module::kAttrConfigId:
      if (!GetConfigIdAttribute(&value)) return E_FAIL;
      break;
    case drive_module::kAttrRatingCode: value = model.GetDeviceRatingCode(t, nData); break;
    case drive_module::kAttrRatingOptions: value = model.GetDeviceRatingOptions(t, nData); break;
    // These two are asked of the host's module object and not of the model, so they fail while no
    // module is attached.
    case drive_module::kAttrHostProductType:
    case drive_module::kAttrHostProductCode: {
      if (m_pModule == nullptr) return E_FAIL;
      LONG read = 0;
      const HRESULT hr = nAttributeType == drive_module::kAttrHostProductType ? m_pModule->get_ProductType(&read)
                                                                              : m_pModule->get_ProductCode(&read);
      // The host's HRESULT goes into the trace only; the caller gets a plain E_FAIL whichever of
      // the two reads failed.
      if (FAILED(hr)) {
        if (nAttributeType == drive_module::kAttrHostProductType)
          TRACE_DUMP(1, u"  --CDriveModuleMdlExt::GetModuleAttribute 02", "ERROR: calling get_ProductType: %08X", hr);
        else
          TRACE_DUMP(1, u"  --CDriveModuleMdlExt::GetModuleAttribute 02", "ERROR: calling get_ProductCode: %08X", hr);
        return E_FAIL;
      }
      value = static_cast<int>(read);
      break;
    }
    case drive_module::kAttrCommModuleFamilyCode: value = model.GetCommModuleFamilyCode(t); break;
    case drive_module::kAttrCommModuleConfigCode: value = model.GetCommModuleConfigCode(t); break;
    // Takes a schema instance and answers the tree it belongs to, so nModuleType is not used. The
    // same number 132 has another meaning in GetModuleAttributeFlag: each method has its own set
    // of codes.
    case 132: value = model.GetTreeOfSchemaInstance(nData); break;
    case drive_module::kAttrUnicastSupportedByCommModule: value = model.IsUnicastSupportedByCommModule(t); break;
    case drive_module::kAttrModuleProductType: value = model.GetProductType(); break;
    case drive_module::kAttrFailedPort: model.GetFailedPort(&value); break;
    // Asked of the cache tree alone and for ports 0 to kModelPortCount - 1. A wrong tree or port
    // answers E_INVALIDARG, which a caller can tell from the E_FAIL of an unknown code.
    case drive_module::kAttrCachePortOrigin:
      if (t != kTreeCache || nData < 0 || nData >= kModelPortCount) return E_INVALIDARG;
      value = model.CachePortOrigin(nData);
      break;
    case drive_module::kAttrAdapterPortToCome:
      if (nData != 0) return E_FAIL;
      value = model.PortOfAdapterToCome(t);
      break;
    // The model call fills four bytes and a status, but only the first byte is the answer; the
    // others are there because the call needs somewhere to write them.
    case drive_module::kAttrAddressSettingParameter: {
      int bytes[4] = {}, status = 0;
      if (!model.GetIPAddressParameters(nData, &bytes[0], &bytes[1], &bytes[2], &bytes[3], &status)) return E_FAIL;
      value = bytes[0];
      break;
    }
    // The mode is read through a second interface of the host's module. A missing module is turned
    // into E_POINTER so that it takes the same traced exit as a refused query, and the smart
    // pointer releases the interface on every path.
    case drive_module::kAttrControllerMode: {
      CComPtr<IModuleInternal> internal;
      HRESULT hr = m_pModule != nullptr ? m_pModule->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal))
                                        : E_POINTER;
      if (FAILED(hr) || internal == nullptr) {
        TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 03", "ERROR: Failed QI on pIModuleInternal: %08X", hr);
        return E_FAIL;
      }
      LONG mode = 0;
      hr = internal->GetTessarMode(&mode);
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveModuleMdlExt::OnUpdateDatatype 01", "ERROR: Call to GetTessarMode(): %08X", hr);
        return E_FAIL;
      }
      value = static_cast<int>(mode);
      break;
    }
    // Returning here, before the copy below, is what keeps an unknown code from writing anything.
    default:
      return E_FAIL;
  }
  *pnAttributeValue = value;
  return S_OK;
}

// Works like GetModuleAttribute, with two data values. `listed` is a LONG of its own because the
// revision list check writes one, and `scratch` takes an output that no code here reports. The
// answer is not reduced to 0 or 1: m_nOnlineStatus, for one, is passed on whole.
STDMETHODIMP CDriveModuleMdlExt::GetModuleAttributeFlag(int nModuleType, int nAttributeType, int nData1, int nData2,
                                                       LONG* pbAttributeFlag) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (pbAttributeFlag == nullptr) return E_POINTER;
  CDriveInterface& model = m_DriveInterface;
  const int t = nModuleType;
  int flag = 0;
  int scratch = 0;
  LONG listed = 0;
  switch (nAttributeType) {
    case drive_module::kFlagOnline: flag = model.IsOnline(t); break;
    case 102: flag = model.IsPortFree(nData1, t); break;
    case drive_module::kFlagRevisionValid:
      // With a network port device the model judges the revision itself. Otherwise two things must
      // agree: the host lists the major revision, and the model's own m_bRevisionValid is set.
      if (model.HasNetworkPortDevice(t)) {
        if (!model.IsRevisionValid(&flag, t)) return E_FAIL;
      } else {
        // The revision checked is that of the device the host sees: the connected comm module
        // where one is used, else port 0. With a module at port 5, the major revision of port 5 is
        // looked up in the host's list.
        const int port = model.UsesConnectedCommModule() ? model.GetConnectedCommModulePort(t) : 0;
        // A host that cannot say which revisions it lists leaves the revision unconfirmed.
        flag = IsMajorRevisionListed(model.GetMajorRevision(t, port), &listed) && listed ? model.m_bRevisionValid : 0;
      }
      break;
    // The order decides. A drive behind a connected comm module always answers 1 without a check;
    // one without a network port device answers the stored flag; only the rest are checked by the
    // model, with -1 where kFlagNewConfigCodeValid passes a candidate code.
    case drive_module::kFlagConfigCodeValid:
      if (model.UsesConnectedCommModule())
        flag = 1;
      else if (!model.HasNetworkPortDevice(t))
        flag = model.m_bConfigCodeValid;
      else if (!model.IsConfigCodeValid(0, 0, -1, &scratch, &flag, t))
        return E_FAIL;
      break;
    case drive_module::kFlagModified: flag = model.IsModified(t); break;
    // nData1 is the candidate major revision and nData2 the minor. The host's list is asked first,
    // and a major revision it does not list, or a list it cannot give, answers 0 with S_OK; only a
    // failure of the model's check is an error.
    case drive_module::kFlagNewRevisionValid:
      if (IsMajorRevisionListed(nData1, &listed) && listed) {
        if (!model.IsNewRevisionValidSameLanguage(nData1, nData2, &flag, t)) return E_FAIL;
      } else {
        flag = 0;
      }
      break;
    case drive_module::kFlagNewConfigCodeValid:
      if (!model.IsConfigCodeValid(0, 0, nData1, &scratch, &flag, t)) return E_FAIL;
      break;
    case drive_module::kFlagNewModule: flag = model.IsNewModule(); break;
    case drive_module::kFlagOnlineStatus: flag = model.m_nOnlineStatus; break;
    case drive_module::kFlagClassicDatalinks:
      if (!IsUsingClassicDatalinks(&flag)) return E_FAIL;
      break;
    case 111: flag = model.IsHostConfigChanged(t); break;
    // A change still pending in this object counts as dirty whatever the model says; the model is
    // asked only when none is pending.
    case drive_module::kFlagTypeDefinitionDirty:
      flag = m_bTypeDefinitionChangePending ? 1 : model.IsTypeDefinitionDirty();
      break;
    case drive_module::kFlagRevisionDirty: flag = model.IsRevisionDirty(); break;
    case drive_module::kFlagIoConfigDirty: flag = model.IsIOConfigDirty(); break;
    case drive_module::kFlagRatingDirty: flag = model.IsRatingDirty(); break;
    case drive_module::kFlagEmbeddedControllerDrive: flag = model.IsProductType125(); break;
    case drive_module::kFlagTolvarDrive: flag = model.IsFamily1Or23(); break;
    case 118: flag = model.IsHostFlag119Set(t); break;
    case 119: flag = m_bTypeDefinitionChangedAtInit; break;
    // Tells whether kTextStoredFileName would give a text that is not empty.
    case 120: flag = m_csStoredFilename.IsEmpty() ? 0 : 1; break;
    case drive_module::kFlagClassicStaticAssembly:
      if (!IsUsingClassicStaticAssembly(&flag)) return E_FAIL;
      break;
    case drive_module::kFlagFrontEndSupport: flag = model.IsFamilyGroup76Or104(); break;
    case drive_module::kFlagDatabaseObjectsCreated: flag = model.IsDBInterfacesCreated(); break;
    case drive_module::kFlagNetworkPortDevice: flag = model.HasNetworkPortDevice(t); break;
    case drive_module::kFlagParametersStale: flag = model.m_bParametersStale; break;
    // Splits as the configuration code does, but without the shortcut for a connected comm module.
    // Code 127 runs the same check on the candidate in nData1 instead of -1.
    case drive_module::kFlagRatingCodeValid:
      if (!model.HasNetworkPortDevice(t))
        flag = model.m_bRatingCodeValid;
      else if (!model.IsRatingCodeValid(0, 0, -1, &scratch, &flag, t))
        return E_FAIL;
      break;
    case 127:
      if (!model.IsRatingCodeValid(0, 0, nData1, &scratch, &flag, t)) return E_FAIL;
      break;
    case drive_module::kFlagRevisionListed:
      // A host that cannot give its revision lists is no answer (mended: it was walked as if it had answered).
      if (!IsMajorRevisionListed(nData1, &listed)) return E_FAIL;
      flag = static_cast<int>(listed);
      break;
    case drive_module::kFlagPortRatingCoded: flag = model.IsRatingCodedPort(t, 0); break;
    case drive_module::kFlagUsesConnectedCommModule: flag = model.UsesConnectedCommModule(); break;
    // Both codes run one comparison on nData1 and nData2; they differ only in the last argument,
    // which is 1 for the code that takes in the identity.
    case drive_module::kFlagPortCcvDiffersWithIdentity:
    case drive_module::kFlagPortCcvDiffers:
      if (!model.CompareCcvInfo(t, nData1, nData2, &flag,
                                nAttributeType == drive_module::kFlagPortCcvDiffersWithIdentity ? 1 : 0))
        return E_FAIL;
      break;
    case 132:
      if (!model.GetHostSchemaState(t, &flag)) return E_FAIL;
      break;
    case drive_module::kFlagSchemaManagerState: model.GetSchemaManagerState(&flag); break;
    // The source is the model's m_bTreeFromDefinitions, so this answers a state of the tree and
    // not a number of errors.
    case drive_module::kFlagDatabaseErrors: flag = model.m_bTreeFromDefinitions; break;
    case drive_module::kFlagPortHoldsDefaultsOnly: flag = model.PortHoldsDefaultsOnly(nData1, t); break;
    default:
      return E_FAIL;
  }
  *pbAttributeFlag = flag;
  return S_OK;
}

// The caller's string is replaced only after success, so it must come in as null or as a BSTR the
// caller owns, and a failing code leaves it alone. `ok` starts at 1 because codes that merely copy
// a field cannot fail; those that call something overwrite it.
STDMETHODIMP CDriveModuleMdlExt::GetModuleTextAttribute(int nModuleType, int nAttributeType, int nData,
                                                       BSTR* pbstrAttributeText) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (pbstrAttributeText == nullptr) return E_POINTER;
  CDriveInterface& model = m_DriveInterface;
  const int t = nModuleType;
  CString text;
  int ok = 1;
  switch (nAttributeType) {
    case drive_module::kTextModuleText:
      // The tree is tested first, so the model is not called for any tree but the working tree and
      // the cache.
      ok = (t == kTreeWorking || t == kTreeCache) && model.GetModuleText(t, text);
      break;
    // The name as the model holds it. kTextModuleName below fetches it by a call instead, and that
    // call can fail.
    case 102: text = model.m_csModuleName; break;
    case drive_module::kTextMajorRevisions: ok = model.GetHostMajorRevisionList(text, t); break;
    // Always lists the ports of the working tree, whatever nModuleType says.
    case drive_module::kTextAvailablePorts: ok = model.GetAvailablePortList(text, kTreeWorking); break;
    case drive_module::kTextFeedbackText: text = model.m_csFeedbackText; break;
    case drive_module::kTextModuleName: ok = model.GetModuleNameImmediate(text); break;
    case 107: ok = model.GetDriveSeries(text, t); break;
    case drive_module::kTextMinorRevisions: ok = model.GetHostMinorRevisionList(nData, text, t); break;
    case drive_module::kTextDirectCommPath: ok = GetDirectCommPath(text); break;
    case drive_module::kTextStoredFileName: text = m_csStoredFilename; break;
    // nData is the error code here. One outside the range still succeeds, with the text "Invalid
    // Error Code".
    case drive_module::kTextErrorText: text = ErrorText(nData); break;
    // The controller's calls return 0 for success, the reverse of the model's, hence the
    // comparison.
    case drive_module::kTextProjectPath: ok = m_DispController.GetFilePath(text) == 0; break;
    // The host allocates the catalogue text; the CComBSTR frees it once it has been copied. After
    // a failed read the text is empty, but `ok` is 0 and it is not handed out.
    case drive_module::kTextCatalogNumber: {
      CComBSTR catalog;
      ok = m_pModule != nullptr && SUCCEEDED(m_pModule->get_CatalogNumber(&catalog));
      text = ModuleAttributesTextOf(catalog);
      break;
    }
    case drive_module::kTextDisplayName: ok = GetDisplayName(text); break;
    case drive_module::kTextNetworkAddress: ok = model.GetAddressText(text); break;
    case drive_module::kTextParentName: ok = model.GetParentName(text); break;
    case drive_module::kTextAllowedDriveFamilies: ok = model.GetModuleTypeProductCodeList(text); break;
    // The caller's text is freed here as for every other code (it was left behind).
    case drive_module::kTextPortAdcSignature: ok = model.LoadADCSignatureFromConfigScript(nData, text); break;
    case drive_module::kTextFailedPeripheralName: text = FailedPeripheralName(); break;
    case drive_module::kTextRefusedStoredName: text = model.m_csRefusedStoredName; break;
    default: return E_FAIL;
  }
  if (!ok) return E_FAIL;
  ModuleAttributesReplaceText(pbstrAttributeText, text);
  return S_OK;
}

// Joins controller, project file and module into one name and leaves the file out when it only
// repeats the controller. For controller Mixer and module Drive1, the file C:\Jobs\Line4.abc gives
// "Mixer in Line4 (Drive1)", and C:\Jobs\Mixer.abc gives "Mixer (Drive1)". Returns 0, with csName
// untouched, if any of the three cannot be read.
int CDriveModuleMdlExt::GetDisplayName(CString& csName) {
  CString moduleName, controllerName, filePath;
  if (!m_DriveInterface.GetModuleNameImmediate(moduleName)) return 0;
  if (m_DispController.GetName(controllerName) != 0) return 0;
  if (m_DispController.GetFilePath(filePath) != 0) return 0;
  // ReverseFind gives -1 for a path without a backslash, and the added 1 makes that 0, so the
  // whole text is then taken as the file name.
  const CString fileName = filePath.Mid(filePath.ReverseFind(u'\\') + 1);
  // The name is cut at its first dot, not its last: Line4.v2.abc becomes Line4.
  const int dot = fileName.Find(u'.');
  const CString baseName = dot >= 0 ? fileName.Left(dot) : CString();
  // The comparison is case-sensitive, so "mixer" and "Mixer" count as different and both are
  // shown.
  if (baseName != controllerName)
    csName.Format(u"%s in %s (%s)", controllerName, baseName, moduleName);
  else
    csName.Format(u"%s (%s)", controllerName, moduleName);
  return 1;
}

// The module text is the only text that can be written through here, though many more can be read.
// A null BSTR is written as an empty text, and the choice of tree is left to the model, which
// reports failure by 0.
STDMETHODIMP CDriveModuleMdlExt::SetModuleTextAttribute(int nModuleType, int nAttributeType, BSTR bstrAttributeText) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (nAttributeType != drive_module::kTextModuleText) return E_FAIL;
  return m_DriveInterface.SetModuleText(nModuleType, ModuleAttributesTextOf(bstrAttributeText)) ? S_OK : E_FAIL;
}

// Tree and port go to the model unchecked by this method, and its 0 becomes E_FAIL. A null BSTR
// sets an empty text.
STDMETHODIMP CDriveModuleMdlExt::SetPortTextAttribute(int nModuleType, int nPort, int nAttributeType,
                                                     BSTR bstrAttributeText) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const CString text = ModuleAttributesTextOf(bstrAttributeText);
  CDriveInterface& model = m_DriveInterface;
  int ok = 0;
  switch (nAttributeType) {
    case drive_module::kPortTextName: ok = model.SetPortName(nModuleType, nPort, text); break;
    case drive_module::kPortTextDescription: ok = model.SetPortDescription(nModuleType, nPort, text); break;
    case drive_module::kPortTextDefinition: ok = model.SetPortDefinition(nModuleType, nPort, text); break;
    case drive_module::kPortTextConfigObject:
      // A whole configuration given: the device holds it, not the defaults of stored data that was not loaded.
      ok = model.SetPortConfigObject(nModuleType, nPort, text);
      // The mark ends only once the model has taken a text that is not empty; a refused or empty
      // one leaves it standing. This call takes the port before the tree, the other way round from
      // the setters above.
      if (ok && !text.IsEmpty()) model.EndNotLoadedMarkOfValuesTaken(nPort, nModuleType);
      break;
    default: return E_FAIL;
  }
  return ok ? S_OK : E_FAIL;
}

// Reads back what SetPortTextAttribute writes, and the I/O members besides, which cannot be set.
// `ok` starts at 0 here, since each code has a model call that sets it.
STDMETHODIMP CDriveModuleMdlExt::GetPortTextAttribute(int nModuleType, int nPort, int nAttributeType,
                                                     BSTR* pbstrAttributeText) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (pbstrAttributeText == nullptr) return E_POINTER;
  CDriveInterface& model = m_DriveInterface;
  CString text;
  int ok = 0;
  switch (nAttributeType) {
    case drive_module::kPortTextName: ok = model.GetPortName(nModuleType, nPort, text); break;
    case drive_module::kPortTextDescription: ok = model.GetPortDescription(nModuleType, nPort, text); break;
    // Packs four texts and a number into one string, each followed by a semicolon, the last one
    // too: four empty texts and the number 4 give ";;;;4;". A reader must therefore count fields
    // and not skip empty ones. nModuleType is not used.
    case drive_module::kPortTextIoMembers: {
      CString t1, t2, t3, t4;
      int number = 0;
      ok = model.GetPortTypeMembersXML(nPort, t1, t2, t3, t4, &number);
      text.Format(u"%s;%s;%s;%s;%d;", t1, t2, t3, t4, number);
      break;
    }
    case drive_module::kPortTextDefinition: ok = model.GetPortDefinition(nModuleType, nPort, text); break;
    case drive_module::kPortTextConfigObject: ok = model.GetPortConfigObject(nModuleType, nPort, text); break;
    default: return E_FAIL;
  }
  // A text already put together for a failed call, such as the member list, is dropped here before
  // it can replace the caller's.
  if (!ok) return E_FAIL;
  ModuleAttributesReplaceText(pbstrAttributeText, text);
  return S_OK;
}
