// Whether a stored module's connection is the one its configuration id's I/O format makes: the type update that
// ends the post-init grafts the drive model's members onto the connection's types, and on a connection stored
// under another format (the id edited in the project file) that graft is another type, which a plain save would
// write in place of the stored one.
#include "PVComponents/TraceLog.h"
#include "extension/DataTypeXml.h"
#include "extension/DriveModuleMdlExt.h"
#include "host/ModuleData.h"

namespace {

// The text of a data types document in the form the graft writes it, so that a type the graft leaves as it was
// compares equal however the host laid out its export.
CString CanonicalTypes(const CString& csXml) {
  return data_types::WithoutTabsAndLineEnds(
      data_types::XmlOf(data_types::DocumentElement(data_types::LoadText(csXml))));
}

// "NAME (N members)" of the first data type of a data types document, by the name given or the type's own.
CString TypeDescription(const CString& csXml, CString name = CString()) {
  const IXMLDOMNodePtr type =
      data_types::FirstChild(data_types::DocumentElement(data_types::LoadText(csXml)));
  if (name.IsEmpty()) data_types::AttributeOf(type, u"Name", name);
  int members = 0;
  for (IXMLDOMNodePtr holder = data_types::FirstChild(type); holder != nullptr;
       holder = data_types::NextSibling(holder))
    for (IXMLDOMNodePtr member = data_types::FirstChild(holder); member != nullptr;
         member = data_types::NextSibling(member))
      if (data_types::IsElementNamed(member, u"Member")) ++members;
  CString text;
  text.Format(u"%s (%d members)", name.GetString(), members);
  return text;
}

}  // namespace

bool CDriveModuleMdlExt::StoredConnectionFitsConfigId(LONG lConfigId, CString& csProblem) {
  static constexpr char16_t kTag[] = u"  --CDriveModuleMdlExt::StoredConnectionFitsConfigId 01";
  // The host's own type is left as stored: nothing to compare, nor to ask the host.
  if (IsHostTypeFormat(lConfigId)) return true;
  LONG productType = 0;
  LONG productCode = 0;
  if (m_pModule == nullptr || FAILED(m_pModule->get_ProductType(&productType)) ||
      FAILED(m_pModule->get_ProductCode(&productCode)))
    return true;
  CComPtr<IConnection> connection;
  for (int ioType : {1, 2}) {
    if (DataTypeRuleOf(ioType, lConfigId, productType, productCode, false) != DataTypeRule::kGrafted) continue;
    if (connection == nullptr &&
        (FAILED(m_pModule->get_ConnectionInterface(ConnectionIndexOf(lConfigId), &connection)) ||
         connection == nullptr))
      return true;
    CComPtr<ITag> tag;
    CComBSTR exported;
    if (FAILED(ioType == 1 ? connection->get_InputTagInterface(&tag) : connection->get_OutputTagInterface(&tag)) ||
        tag == nullptr || FAILED(tag->ExportDataTypes(&exported)))
      return true;
    const CString stored = exported.m_str != nullptr ? CString(exported.m_str) : CString();
    CString newName;
    const CString grafted = GraftDataTypeXML(ioType, stored, newName);
    // A graft that cannot be made changes nothing at the update either.
    if (grafted.IsEmpty() || grafted == u"1" || CanonicalTypes(grafted) == CanonicalTypes(stored)) continue;
    TRACE_DUMP(1, kTag, "config id %ld: the stored type %s is not the format's %s", static_cast<LONG>(lConfigId),
               stored.GetString(), grafted.GetString());
    // The name the connection stores (the export may give a type of the host's own another name).
    CComBSTR storedName;
    tag->get_DataTypeName(&storedName);
    csProblem.Format(
        u"is not the configuration its connection was stored with: the connection's %s type %s is not the one its "
        u"I/O format makes of the drive, %s, which a save would write in its place (give ConfigID the id the "
        u"connection was stored with)",
        ioType == 1 ? u"input" : u"output",
        TypeDescription(stored, storedName.m_str != nullptr ? CString(storedName.m_str) : CString()).GetString(),
        TypeDescription(grafted).GetString());
    return false;
  }
  return true;
}
