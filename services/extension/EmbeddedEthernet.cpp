// UpdateConfigForEmbeddedEthernet: the configuration tag of a drive with a built-in network adapter (product
// types 140, 142, 143) written again from the drive model: the drive's rating code and the values of the
// adapter's 16 output and 16 input datalink parameters. Any failure leaves the tag's value as it was.
#include <vector>

#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDb.h"
#include "extension/DriveModuleMdlExt.h"
#include "extension/EmbeddedEthernetValue.h"
#include "host/ModuleData.h"
#include "model/ServicesGlobals.h"

namespace {

// Brings the drive's configuration tag into line with the drive model by patching the hexadecimal
// text of its exported value. Control runs from the server objects and the tag's export, through
// the adapter's port and schema instance, to the two datalink lists and the value of each listed
// parameter. RewriteConfigValue then puts the rating code and those values into the text, and
// ImportValue writes it back. Because that import is the single write and comes last, a failure on
// the way leaves the tag alone.
constexpr UINT kStringConfigTagNotUpdated = 194;
// The 160 bytes are the 32 before the datalinks plus 32 datalinks of 4 bytes each: 32 + 128 = 160.
constexpr char16_t kConfigTagNotUpdated[] =
    u"The configuration tag keeps its earlier rating and datalink values: its value could not be read as the 160 "
    u"bytes that hold them.";
constexpr char16_t kEthernetTag05[] = u"  --CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet 05";
// The list number selects the direction in GetDataLinksList. Swapping the two would put input
// values into the output half of the configuration value.
constexpr LONG kInputDatalinkList = 51;
constexpr LONG kOutputDatalinkList = 50;

// The interface id follows from the type of the pointer, so the class id is the one part that a
// caller has to match to it. A success code with a null object counts as a failure, and the
// pointer is empty whenever false is returned.
template <class Interface>
bool CreateEthernetServerObject(CComPtr<Interface>& object, const CLSID& clsid, const char16_t* tag,
                                const char* name) {
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, KPL_UUIDOF(Interface),
                                      reinterpret_cast<void**>(&object.p));
  if (SUCCEEDED(hr) && object != nullptr) return true;
  object.Release();
  TRACE_DUMP(1, tag, "ERROR: creating %hs: %08X ", name, hr);
  return false;
}

// The parameter numbers of one datalink list of the adapter; false when the server refuses or the list is not
// one of 16 numbers (an empty list is no failure worth a trace).
bool ReadDatalinkList(IQXDrivePeerCommunication01* server, LONG schemaInstance, LONG list, const char16_t* tag,
                      std::vector<int>& numbers) {
  LONG first = 0;
  LONG second = 0;
  CComBSTR text;
  const HRESULT hr = server->GetDataLinksList(schemaInstance, list, &first, &second, &text);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: calling GetDataLinksList: %08X ", hr);
    return false;
  }
  const CString listText = text.m_str != nullptr ? CString(text.m_str) : CString();
  if (listText.IsEmpty()) return false;
  // The text has to be 16 decimal numbers parted by commas, with one closing comma allowed.
  // "1,2,...,16," passes; 15 or 17 numbers, an empty item or a blank fail.
  if (!embedded_ethernet::ParseDatalinkList(listText, numbers)) {
    TRACE_DUMP(1, tag, "ERROR: datalink list %d does not hold %d numbers: %s", list,
               embedded_ethernet::kDatalinksPerDirection, listText.GetString());
    return false;
  }
  return true;
}

}  // namespace

// The product type is not tested here, so choosing the right drives is the caller's part. The
// method answers 1 only after the import has succeeded.
int CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet() {
  CComPtr<IQXDrivePeerCommunication01> peer;
  CComPtr<IQXDriveParameter> parameters;
  CComPtr<IQXDriveVirtualParameter> virtualParameters;
  if (!CreateEthernetServerObject(peer, CLSID_QXDrivePeerCommunication01,
                                  u"  --CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet 01",
                                  "IQXDrivePeerCommunication01") ||
      !CreateEthernetServerObject(parameters, CLSID_QXDriveParameter,
                                  u"  --CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet 01", "IQXDriveParameter") ||
      !CreateEthernetServerObject(virtualParameters, CLSID_QXDriveVirtualParameter,
                                  u"  --CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet 02",
                                  "IQXDriveVirtualParameter"))
    return 0;

  // The value can only be rewritten through the tag's own export and import.
  CComPtr<ITag> tag;
  // E_POINTER stands in for a missing module, so the one check below covers that case together
  // with a refused call.
  HRESULT hr = m_pModule != nullptr ? m_pModule->get_ConfigTagInterface(&tag) : E_POINTER;
  if (FAILED(hr) || tag == nullptr) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet 3",
               "ERROR: Failed calling get_ConfigTagInterface(): %08X", FAILED(hr) ? hr : E_POINTER);
    return 0;
  }
  CComPtr<ITagInitialize> initialize;
  hr = tag->QueryInterface(IID_ITagInitialize, reinterpret_cast<void**>(&initialize));
  if (FAILED(hr) || initialize == nullptr) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet 3",
               "ERROR: Failed QI on ITagInitialize: %08X", FAILED(hr) ? hr : E_NOINTERFACE);
    return 0;
  }
  CComBSTR exported;
  hr = tag->ExportValue(&exported);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet 3",
               "ERROR: Failed calling ExportValue(): %08X", hr);
    return 0;
  }
  // This text is the base of the new value: the bytes outside the rating and the datalinks are
  // carried over from it unchanged.
  const CString exportedText = exported.m_str != nullptr ? CString(exported.m_str) : CString();
  TRACE_DUMP(3, u"  --CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet 4", "Existing Value XML:\n\n %s",
             exportedText.GetString());

  CDriveInterface& model = m_DriveInterface;
  // The port and the rating code further down are both taken from kTreeWorking, so the tag gets
  // data of one and the same tree.
  const int port = model.GetConnectedCommModulePort(kTreeWorking);
  if (port < 1) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet 03",
               "ERROR: Invalid connected comm module port: %d", port);
    return 0;
  }
  // Everything that follows about the adapter hangs on this number: its datalink lists, the
  // dual-port test and each parameter read.
  const int schemaInstance = model.GetPortSchemaInstance(port, kTreeWorking);
  if (schemaInstance < 1) {
    TRACE_DUMP(1, kEthernetTag05, "ERROR: Invalid comm module schema instance: %d", schemaInstance);
    return 0;
  }
  std::vector<int> inputs;
  std::vector<int> outputs;
  // Once this check has passed, both vectors hold exactly 16 parameter numbers.
  if (!ReadDatalinkList(peer, schemaInstance, kInputDatalinkList, kEthernetTag05, inputs) ||
      !ReadDatalinkList(peer, schemaInstance, kOutputDatalinkList,
                        u"  --CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet 06", outputs))
    return 0;

  // A dual-port device has its parameters read through the virtual parameter server, others
  // through the plain one; the arguments are the same for both.
  const bool dualPort = model.IsDeviceDualPort(schemaInstance) == 1;
  // The values keep the order of the list, which fixes their place in the tag. One failed read
  // gives up the whole update, because RewriteConfigValue accepts nothing but 16 values for each
  // direction.
  auto readValues = [&](const std::vector<int>& numbers, std::vector<uint32_t>& values) {
    for (int number : numbers) {
      LONG value = 0;
      const HRESULT readHr = dualPort ? virtualParameters->GetParameterValue(schemaInstance, number, 0, &value)
                                      : parameters->GetParameterValue(schemaInstance, number, 0, &value);
      if (FAILED(readHr)) {
        TRACE_DUMP(1, kEthernetTag05, "ERROR: calling GetParameterValue: %08X ", readHr);
        return false;
      }
      // The cast keeps the bit pattern: -1 becomes 0xFFFFFFFF and ends up in the text as "FF FF FF
      // FF ".
      values.push_back(static_cast<uint32_t>(value));
    }
    return true;
  };
  std::vector<uint32_t> outputValues;
  std::vector<uint32_t> inputValues;
  if (!readValues(outputs, outputValues) || !readValues(inputs, inputValues)) return 0;

  CString newValue;
  // The code fills bytes 12 to 15, lowest byte first: 300 is 0x12C and is written as "2C 01 00 00
  // ".
  const auto rating = static_cast<uint32_t>(model.GetDeviceRatingCode(kTreeWorking, 0));
  // Outputs go before inputs, although the lists were read the other way round: outputs fill bytes
  // 32 to 95 and inputs 96 to 159. Each byte takes three characters, two digits and a blank, so
  // the text needs 160 * 3 = 480 characters from its first byte on. This is the one failure here
  // that the user is told of; the others are at most traced.
  if (!embedded_ethernet::RewriteConfigValue(exportedText, rating, outputValues, inputValues, newValue)) {
    TRACE_DUMP(1, kEthernetTag05, "ERROR: the configuration value is too short to hold the datalinks: %s",
               exportedText.GetString());
    // The definition change itself stands; the user learns that the tag the drive is configured from lags it.
    model.ReportMessage(1, LoadServicesString(kStringConfigTagNotUpdated, kConfigTagNotUpdated));
    return 0;
  }
  TRACE_DUMP(3, u"  --CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet 4", "New Value XML:\n\n %s",
             newValue.GetString());
  CComBSTR newText(newValue.GetLength(), newValue.GetString());
  hr = initialize->ImportValue(newText, 1);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kEthernetTag05, "ERROR: calling spTagInitialize->ImportValue: %08X ", hr);
    return 0;
  }
  return 1;
}
