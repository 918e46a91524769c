// OnUpdateDatatype: the input or output data type of the module's connection brought in line with the drive
// model, its stored copy kept for projects of version 20 and later, and the result imported into the tag.
#include "PVComponents/TraceLog.h"
#include "extension/DataTypeXml.h"
#include "extension/DriveModuleMdlExt.h"
#include "host/ModuleData.h"

namespace {

// This threshold is compared with two different versions: the stored version of a project being
// imported, which decides whether its stored copy may be used, and the host project's version,
// which decides whether a copy is read or written at all.
constexpr int kFirstVersionWithStoredTypes = 20;

// Anything but a non-null BSTR reads as an empty text, such as the VT_EMPTY of a variant that no
// call has filled, so callers need only one test for "no stored copy".
CString TextOfVariant(const VARIANT& value) {
  return value.vt == VT_BSTR && value.bstrVal != nullptr ? CString(value.bstrVal) : CString();
}

// The first type of a data types text as the host exports it or the project stores it, with or without its
// <DataTypes> wrapper.
IXMLDOMNodePtr FirstDataType(CString text) {
  // A well-formed XML text has a single root, so bare type elements standing side by side must be
  // wrapped before they can be parsed. An empty text becomes an empty wrapper, which parses but
  // has no child, and the result is null.
  if (text.Find(u"<DataTypes>") < 0) text = u"<DataTypes>" + text + u"</DataTypes>";
  return data_types::FirstChild(data_types::DocumentElement(data_types::LoadText(text)));
}

// Gives the tag each type from the first one on.
void ImportDataTypes(ITagInitialize& initialize, const IXMLDOMNodePtr& first) {
  // The import is opened once, before the first type is handed over, and all following siblings
  // belong to that same import. With a null first node it is opened and no type follows.
  initialize.BeginDataTypeImport();
  for (IXMLDOMNodePtr type = first; type != nullptr; type = data_types::NextSibling(type))
    initialize.ImportDataType(CComBSTR(data_types::XmlOf(type).GetString()));
}

}  // namespace

// Returns 1 when the type was updated or is to stay as it is, and 0 when a step failed. An nIOType
// of 1 means the input tag and any other value the output tag. The checks come first, then
// DataTypeRuleOf picks the path. Where a copy is written, that happens before the tag import, so a
// copy that cannot be committed leaves the tag untouched.
int CDriveModuleMdlExt::OnUpdateDatatype(int nIOType, int nConnectionIndex) {
  // Until post-initialisation is complete the call reports success without touching the module or
  // the tag.
  if (!m_bPostInitComplete) return 1;
  TRACE_DUMP(2, u"  --CDriveInterface::OnUpdateDatatype 01", "nIOType: %d", nIOType);
  if (m_pModule == nullptr) return 0;
  // A drive or communication module whose stored data could not be loaded holds defaults in the model: a type
  // built from them would drop the members the project's type has, so that type stays as stored.
  if (m_DriveInterface.HoldsDataTypeSourceNotLoaded()) {
    TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 01.1", "a port's stored data was not loaded: type %d kept",
               nIOType);
    return KeepStoredDataType(nIOType);
  }

  // A project being imported brings its data types along in the stored copies.
  int useStoredCopy = 0;
  // The flag stays 0 when the host does not offer this interface or the project is not importing,
  // and the type is then worked out from the model. Only a failing get_Importing ends the update.
  CComPtr<IModuleInternal4> internal4;
  if (SUCCEEDED(m_pModule->QueryInterface(IID_IModuleInternal4, reinterpret_cast<void**>(&internal4))) &&
      internal4 != nullptr) {
    VARIANT_BOOL importing = VARIANT_FALSE;
    const HRESULT hr = internal4->get_Importing(&importing);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::IsImportingOrConverting 2", "ERROR: Failed calling get_Importing(): %08X", hr);
      return 0;
    }
    if (importing == VARIANT_TRUE) {
      int storedVersion = 0;
      // Both conditions are needed: a stored version of 19, or one that cannot be read, leaves the
      // flag at 0 and the types are built anew even during an import.
      if (m_DriveInterface.GetStoredTxqVersion(&storedVersion) && storedVersion >= kFirstVersionWithStoredTypes)
        useStoredCopy = 1;
    }
  }

  LONG productType = 0;
  HRESULT hr = m_pModule->get_ProductType(&productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::OnUpdateDatatype 02", "ERROR: calling get_ProductType: %08X", hr);
    return 0;
  }
  CComPtr<IModuleInternal> internal;
  hr = m_pModule->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal));
  if (FAILED(hr) || internal == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 03", "ERROR: Failed QI on pIModuleInternal: %08X", hr);
    return 0;
  }
  LONG mode = 0;
  hr = internal->GetTessarMode(&mode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::OnUpdateDatatype 01", "ERROR: Call to GetTessarMode(): %08X", hr);
    return 0;
  }
  // Product type 125 leaves here for its own routine, so the configuration, rule and stored copy
  // steps below do not apply to it.
  if (productType == 125) return OnUpdateFennickDatatype(nIOType, nConnectionIndex);

  CComPtr<ITypeDefinition> definition = GetTypeDefinition();
  if (definition == nullptr) return 0;
  // A configuration id of 0 is treated as having no configuration, since neither a connection nor
  // a format could be derived from it.
  const LONG configId = GetConfigId();
  if (configId == 0) return 0;
  CComPtr<ITypeDefinitionInternal2> definition2;
  hr = definition->QueryInterface(IID_ITypeDefinitionInternal2, reinterpret_cast<void**>(&definition2));
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 05.1",
               "ERROR: Failed calling QueryInterface for TypeDefinitionInternal2: %08X", hr);
    return 0;
  }
  // The last two decimal digits of the classified id are the format type: 1215 gives 15. Here the
  // value only feeds the trace; DataTypeRuleOf derives it again for the decision.
  const LONG classified = ClassifiedConfigId(configId);
  const LONG type = classified % 100;
  TRACE_DUMP(2, u"  --CDriveInterface::OnUpdateDatatype 06", "lConfigID: %ld lType: %ld", static_cast<LONG>(classified),
             static_cast<LONG>(type));

  CComPtr<IConnection> connection;
  hr = m_pModule->get_ConnectionInterface(ConnectionIndexOf(configId), &connection);
  if (FAILED(hr) || connection == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 07", "ERROR: Failed calling get_ConnectionInterface(): %08X",
               hr);
    return 0;
  }
  CComPtr<ITag> tag;
  hr = nIOType == 1 ? connection->get_InputTagInterface(&tag) : connection->get_OutputTagInterface(&tag);
  if (FAILED(hr) || tag == nullptr) {
    if (nIOType == 1)
      TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 08", "ERROR: Failed calling get_InputTagInterface(): %08X",
                 hr);
    else
      TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 08", "ERROR: Failed calling get_OutputTagInterface(): %08X",
                 hr);
    return 0;
  }
  const char16_t* property = StoredDataTypeProperty(nIOType);
  LONG productCode = 0;
  hr = m_pModule->get_ProductCode(&productCode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::OnUpdateDatatype 11.1", "ERROR: calling get_ProductCode: %08X", hr);
    return 0;
  }

  // The two early returns leave only kGrafted and kHostTypeWithoutCopy, so the branch for !rebuild
  // below deals with the latter alone. A new rule value would fall into that branch too and have
  // its stored copy cleared.
  const DataTypeRule rule = DataTypeRuleOf(nIOType, configId, productType, productCode, useStoredCopy != 0);
  if (rule == DataTypeRule::kHostType) return 1;
  if (rule == DataTypeRule::kUnknownFormat) return 0;
  const bool rebuild = rule == DataTypeRule::kGrafted;

  // After a write of the stored copy the host keeps it, unless the module is new or the project importing.
  auto commitCopy = [&](IExtendedProperties* properties, const char16_t* compositeTag, const char16_t* applyTag) {
    // In these two cases the property has been put but nothing is committed here, and the caller
    // carries on as after a successful commit.
    if (m_DriveInterface.IsNewModule() || m_DriveInterface.IsImportingOrConverting()) return 1;
    // Modules with a configuration script are committed as a whole; the others apply the
    // properties directly. Only the direct way shows the user a warning when it fails.
    if (m_DriveInterface.IsConfigScriptSupported()) {
      if (m_DriveInterface.CompositeModuleCommit()) return 1;
      TRACE_DUMP(1, compositeTag, "ERROR: calling CompositeModuleCommit(%s): %08X", property, E_FAIL);
      return 0;
    }
    const HRESULT applied = properties->ImmediateApply();
    if (SUCCEEDED(applied)) return 1;
    TRACE_DUMP(1, applyTag, "ERROR: calling ImmediateApply(%s): %08X", property, applied);
    m_DriveInterface.ShowSaveFailedWarning(properties, IID_IExtendedProperties);
    return 0;
  };
  auto extendedProperties = [&](CComPtr<IExtendedProperties>& properties) -> bool {
    const HRESULT got = m_pModule->QueryInterface(IID_IExtendedProperties, reinterpret_cast<void**>(&properties));
    if (FAILED(got) || properties == nullptr) {
      TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 01", "ERROR: Create pIExtendedProperties: %08X ", got);
      return false;
    }
    return true;
  };
  auto exportTypes = [&](CString& text) -> bool {
    CComBSTR exported;
    const HRESULT got = tag->ExportDataTypes(&exported);
    if (FAILED(got)) {
      TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 10", "ERROR: Failed calling ExportDataTypes(): %08X", got);
      return false;
    }
    // A null string from a successful export becomes an empty text rather than a failure.
    text = exported.m_str != nullptr ? CString(exported.m_str) : CString();
    TRACE_DUMP(3, u"  --CDriveInterface::OnUpdateDatatype 11", "Existing XML:\n\n %s", text.GetString());
    return true;
  };

  if (!rebuild) {
    // Type 15 without datalinks: the stored copy is cleared and the tag keeps the host's type.
    CString exported;
    // The exported text serves only the error trace in this branch, but a failing export still
    // ends the update before the stored copy is touched.
    if (!exportTypes(exported)) return 0;
    if (m_DriveInterface.GetHostProjectVersion() >= kFirstVersionWithStoredTypes) {
      CComPtr<IExtendedProperties> properties;
      if (!extendedProperties(properties)) return 0;
      CComVariant stored;
      const HRESULT read = properties->get_Property(CComBSTR(property), &stored);
      // A copy that cannot be read is cleared as a precaution, while one holding nothing but tabs
      // and line ends counts as empty already. Skipping the write then also skips the commit.
      if (FAILED(read) || !data_types::WithoutTabsAndLineEnds(TextOfVariant(stored)).IsEmpty()) {
        const HRESULT put = properties->put_Property(CComBSTR(property), CComVariant(u""));
        if (FAILED(put)) {
          TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 14", "ERROR: calling put_Property(%s): %08X %s",
                     property, put, exported.GetString());
          TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 14.1", "ERROR: calling put_Property(%s): %08X %s",
                     property, put, u"");
          return 0;
        }
        if (!commitCopy(properties, u"  --CDriveInterface::OnUpdateDatatype 16",
                        u"  --CDriveInterface::OnUpdateDatatype 15"))
          return 0;
      }
    }
    return 1;
  }

  CComPtr<ITagInitialize> initialize;
  hr = tag->QueryInterface(IID_ITagInitialize, reinterpret_cast<void**>(&initialize));
  if (FAILED(hr) || initialize == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 09", "ERROR: Failed calling QueryInterface(): %08X", hr);
    return 0;
  }
  CString newXml;
  if (useStoredCopy) {
    CComPtr<IExtendedProperties> properties;
    if (!extendedProperties(properties)) return 0;
    CComVariant stored;
    // During an import a missing, non-text or empty copy is no error: the tag keeps the type it
    // has. The test is against S_OK, so S_FALSE counts as missing as well.
    if (properties->get_Property(CComBSTR(property), &stored) != S_OK) return 1;
    newXml = TextOfVariant(stored);
    if (newXml.IsEmpty()) return 1;
  } else {
    CString exported;
    if (!exportTypes(exported)) return 0;
    CString newTypeName;
    newXml = GraftDataTypeXML(nIOType, exported, newTypeName);
    // Two results are signals, not XML: empty means failure and "1" means the types stay as they
    // are. Both must be sorted out before the text is stored or imported, or "1" would end up in
    // the project as a data type.
    if (newXml.IsEmpty()) return 0;
    if (newXml == u"1") return 1;
    if (m_DriveInterface.GetHostProjectVersion() >= kFirstVersionWithStoredTypes) {
      CComPtr<IExtendedProperties> properties;
      if (!extendedProperties(properties)) return 0;
      CComVariant stored;
      // The result is not checked because a failed read leaves the variant empty; the comparison
      // then finds a difference and the copy is written.
      properties->get_Property(CComBSTR(property), &stored);
      const CString compact = data_types::WithoutTabsAndLineEnds(newXml);
      // Both sides are compared without tabs and line ends, so a mere change of layout causes no
      // write and no commit. Spaces still count as a difference.
      if (data_types::WithoutTabsAndLineEnds(TextOfVariant(stored)) != compact) {
        const HRESULT put = properties->put_Property(CComBSTR(property), CComVariant(compact.GetString()));
        if (FAILED(put)) {
          TRACE_DUMP(1, u"  --CDriveInterface::OnUpdateDatatype 14", "ERROR: calling put_Property(%s): %08X %s",
                     property, put, compact.GetString());
          return 0;
        }
        if (!commitCopy(properties, u"  --CDriveInterface::OnUpdateDatatype 05",
                        u"  --CDriveInterface::OnUpdateDatatype 05"))
          return 0;
      }
    }
  }

  // The tag gets the text as produced, with its layout, while the property holds the compact form.
  ImportDataTypes(*initialize, FirstDataType(newXml));
  CountDataTypeImport();
  // This second export exists only for the trace, so its result does not influence the return
  // value.
  if (g_bDumpDebugData) {
    CComBSTR confirmed;
    tag->ExportDataTypes(&confirmed);
    TRACE_DUMP(3, u"  --CDriveInterface::OnUpdateDatatype 14", "Confirmed New XML:\n\n %s",
               confirmed.m_str != nullptr ? confirmed.m_str : u"");
  }
  return 1;
}

// The lower bound matters because % keeps the sign in C++: a classified id of -3 gives -3, which
// is not a host format, whereas 100 gives 0 and is one.
bool CDriveModuleMdlExt::IsHostTypeFormat(LONG lConfigId) {
  const LONG type = ClassifiedConfigId(lConfigId) % 100;
  return type >= 0 && type <= 4;
}

// Types 0 to 4 keep the host's type, 10 to 14 and 20 are grafted, and 15 depends on its datalinks.
// The rest, for example 7, 16 or 21, are unknown formats and make the update fail.
CDriveModuleMdlExt::DataTypeRule CDriveModuleMdlExt::DataTypeRuleOf(int nIOType, LONG lConfigId, LONG productType,
                                                                    LONG productCode, bool bUseStoredCopy) {
  if (IsHostTypeFormat(lConfigId)) return DataTypeRule::kHostType;
  const LONG type = ClassifiedConfigId(lConfigId) % 100;
  if ((type >= 10 && type <= 14) || type == 20) return DataTypeRule::kGrafted;
  if (type != 15) return DataTypeRule::kUnknownFormat;
  // This must come before the links are counted: a type 15 with a count of 0 would otherwise be
  // sent to the branch that clears the very copy the import is meant to use.
  if (bUseStoredCopy) return DataTypeRule::kGrafted;
  // The results of the two calls are not looked at, so the initial 0 makes a call that leaves the
  // count alone read as no datalinks.
  int count = 0;
  if (CarriesSixteenLinks(productType, productCode))
    m_DriveInterface.GetEmbeddedDatalinks(nIOType, &count);
  else
    m_DriveInterface.GetDatalinkEnables(&count);
  return count != 0 ? DataTypeRule::kGrafted : DataTypeRule::kHostTypeWithoutCopy;
}

// Puts the project's type back only when the tag's first type has another name. Whatever prevents
// the comparison, such as an older project, a missing copy or a tag that cannot be reached,
// returns 1 and changes nothing. The only 0 comes from a tag without ITagInitialize, once a
// replacement is known to be needed.
int CDriveModuleMdlExt::KeepStoredDataType(int nIOType) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::OnUpdateDatatype 17";
  CComPtr<IExtendedProperties> properties;
  CComVariant stored;
  // The order of the tests matters: the version is checked before the host is asked, and the
  // interface pointer before get_Property is called through it.
  if (m_DriveInterface.GetHostProjectVersion() < kFirstVersionWithStoredTypes ||
      FAILED(m_pModule->QueryInterface(IID_IExtendedProperties, reinterpret_cast<void**>(&properties))) ||
      properties == nullptr || properties->get_Property(CComBSTR(StoredDataTypeProperty(nIOType)), &stored) != S_OK)
    return 1;
  // An empty or unreadable copy gives a null node here, and the tag is then left alone.
  const IXMLDOMNodePtr storedType = FirstDataType(TextOfVariant(stored));
  CString storedName;
  if (storedType == nullptr || !data_types::AttributeOf(storedType, u"Name", storedName)) return 1;

  const LONG configId = GetConfigId();
  CComPtr<IConnection> connection;
  CComPtr<ITag> tag;
  CComBSTR exported;
  if (configId == 0 || FAILED(m_pModule->get_ConnectionInterface(ConnectionIndexOf(configId), &connection)) ||
      connection == nullptr ||
      FAILED(nIOType == 1 ? connection->get_InputTagInterface(&tag) : connection->get_OutputTagInterface(&tag)) ||
      tag == nullptr || FAILED(tag->ExportDataTypes(&exported)))
    return 1;
  const IXMLDOMNodePtr current = data_types::FirstChild(data_types::DocumentElement(
      data_types::LoadText(exported.m_str != nullptr ? CString(exported.m_str) : CString())));
  CString currentName;
  // The names stand in for the members, as a grafted type is renamed using the checksum of its
  // graft text. A current type that is missing or has no name counts as different and is replaced.
  if (current != nullptr && data_types::AttributeOf(current, u"Name", currentName) && currentName == storedName)
    return 1;
  // The host gave the connection a type of its own (its type definition changed): the project's type again.
  TRACE_DUMP(2, kTag, "the connection's type %s replaced by the stored %s", currentName.GetString(),
             storedName.GetString());
  CComPtr<ITagInitialize> initialize;
  if (FAILED(tag->QueryInterface(IID_ITagInitialize, reinterpret_cast<void**>(&initialize))) || initialize == nullptr)
    return 0;
  ImportDataTypes(*initialize, storedType);
  CountDataTypeImport();
  return 1;
}

// Counting from 0, the first import only raises the counter, the second reports both configuration
// changes and resets it, and the third starts a new pair. The direction is not recorded, so two
// imports for the same tag also make a pair.
void CDriveModuleMdlExt::CountDataTypeImport() {
  if (++m_nDataTypeUpdateCount > 1) {
    m_DriveInterface.SetHostConfigChanged(0, 0, kTreeWorking);
    m_DriveInterface.SetCommModuleConfigChanged(0, 0, kTreeWorking);
    m_nDataTypeUpdateCount = 0;
  }
}
