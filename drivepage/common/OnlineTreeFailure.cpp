/*
 * Finds the device that keeps a drive's tree from loading and turns the finding into the text for
 * the user. The search walks the ports and ends at the first device whose value cannot be read;
 * its port, attribute and name travel in one optional record. The text function formats that
 * record, or takes the general reason when there is none or no drive to ask.
 */
#include "common/OnlineTreeFailure.h"

#include "PVComponents/TextUtilities.h"
#include "common/CorrelationMessages.h"
#include "drivedb/DriveDbCodes.h"

namespace {

constexpr LONG kOnlineTreeFailurePorts = 15;

}  // namespace

std::optional<MissingConfigChangeValue> FindMissingConfigChangeValue(IQXDriveSchemaManager& server, LONG hostSi) {
  using namespace drivedb_codes;
  for (LONG port = 0; port < kOnlineTreeFailurePorts; ++port) {
    LONG si = hostSi;
    // Port 0 is the host itself, so its instance needs no lookup. An empty port or a failed lookup
    // is passed over.
    if (port != 0 && (FAILED(server.GetPortSchemaInstance(hostSi, port, &si)) || si <= 0)) continue;
    CComBSTR text;
    LONG flags = 0, status = 0;
    // The model reads the value only of a channel the device supports (bit 0x4 of its flags word).
    if (FAILED(server.GetGenericData(si, kGenericChannel1Support, &text, &flags, &status)) ||
        (flags & kChannelConfigObjectAllowed) == 0)
      continue;
    LONG enabled = 0;
    if (FAILED(server.GetDeviceAttributeFlag(si, kDevFlagChannel1Enabled, &enabled))) continue;
    const LONG attribute = enabled != 0 ? kDevAttrChannel1EnabledValue : kDevAttrChannel1Value;
    LONG value = 0;
    if (SUCCEEDED(server.GetDeviceAttribute(si, attribute, &value))) continue;
    MissingConfigChangeValue missing;
    missing.port = port;
    missing.attribute = attribute;
    CComBSTR name;
    // The name is a courtesy: without it the finding is still returned, with an empty device text.
    if (SUCCEEDED(server.GetDeviceTextAttribute(si, kDevTextTypeName, &name)) && name.m_str != nullptr) {
      missing.device = static_cast<const WCHAR*>(name.m_str);
      missing.device.Trim();
    }
    return missing;
  }
  return std::nullopt;
}

CString OnlineTreeFailureText(IQXDriveSchemaManager* server, LONG hostSi) {
  if (server != nullptr && hostSi > 0) {
    if (std::optional<MissingConfigChangeValue> missing = FindMissingConfigChangeValue(*server, hostSi))
      return FormatCorrelationMessage(kMsgConfigChangeValueMissing, missing->device, static_cast<int>(missing->port),
                                      static_cast<int>(missing->attribute));
  }
  return LoadResourceText(kMsgOnlineTreeNotLoaded);
}
