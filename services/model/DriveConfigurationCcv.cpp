// Configuration-change values per port: reading them from the drive through the server's peer connection,
// keeping them per port in the server (as the record's text), reading them back with the ccv.dat override
// applied, and comparing the records of one port in two trees.
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "model/CcvInfoOverride.h"
#include "model/DriveInterface.h"

namespace {

constexpr LONG kGenericCcvFlagsChannel1 = 1058;
constexpr LONG kGenericCcvFlagsChannel2 = 1059;
constexpr LONG kGenericCcvChannel2Data = 1060;
constexpr LONG kGenericStoredCcvRead = 3038;
constexpr LONG kGenericStoredCcvWrite = 3039;
constexpr LONG kCcvSupportedBit = 0x4;
// Either bit is enough: 0x10 & 0x14 is nonzero, 0x08 & 0x14 is 0.
constexpr int kChannel2EnabledBits = 0x14;

constexpr LONG kAttributeBrand = 4;
constexpr LONG kAttributeFamily = 1;
constexpr LONG kAttributeConfig = 3;
constexpr LONG kAttributeMajor = 11;
constexpr LONG kAttributeMinor = 12;
constexpr LONG kAttributeChannel1ValueDisabled = 23;
constexpr LONG kAttributeChannel1ValueEnabled = 24;
constexpr LONG kAttributeChannel2Value = 25;
constexpr LONG kFlagChannel1Enabled = 120;

// Status words of a failed support question after which the flags word still counts.
constexpr LONG kStatusOk = 0;
constexpr LONG kStatusNotAvailable = 3;
// What the status word holds when the call did not say.
constexpr LONG kSupportStatusNotReported = -1;

// Bits of CompareCcvInfo; A and B are its first and second tree. A unread (0x02) and B read but
// unsupported (0x10) give 0x12, and the differing bit makes it 0x13.
constexpr int kDiffersBit = 0x01;
constexpr int kUnreadBitA = 0x02;
constexpr int kUnreadBitB = 0x04;
constexpr int kUnsupportedBitA = 0x08;
constexpr int kUnsupportedBitB = 0x10;
constexpr LONG kCompareOptions = 0x21000;

// The four members of one channel of a record.
struct ChannelMembers {
  // References into the record, so Set writes the record itself and a ChannelMembers must not
  // outlive it.
  int& read;
  int& supported;
  int& enabled;
  int& value;

  void Set(int bRead, int bSupported, int bEnabled, int nValue) {
    read = bRead;
    supported = bSupported;
    enabled = bEnabled;
    value = nValue;
  }
};

ChannelMembers Channel(CcvInfo& record, int nChannel) {
  // 0 is the first channel, and any other number the second.
  if (nChannel == 0)
    return {record.m_bChannel1Read, record.m_bChannel1Supported, record.m_bChannel1Enabled,
            record.m_nChannel1Value};
  return {record.m_bChannel2Read, record.m_bChannel2Supported, record.m_bChannel2Enabled, record.m_nChannel2Value};
}

// Reads a device attribute; a refusal is traced.
bool ReadAttribute(IQXDriveSchemaManager* manager, int nSchemaInstance, LONG id, int* pnValue) {
  LONG value = 0;
  const HRESULT hr = manager->GetDeviceAttribute(nSchemaInstance, id, &value);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::UploadCCVFromDrive 04", "ERROR: Call to GetDeviceAttribute(%d, %d) Failed: %08X",
               nSchemaInstance, static_cast<int>(id), hr);
    return false;
  }
  *pnValue = value;
  return true;
}

struct DeviceIdentity {
  int nBrand = 0;
  int nFamily = 0;
  int nConfig = 0;
  int nMajor = 0;
  int nMinor = 0;
};

// The identity as the instance's own device attributes give it.
bool ReadInstanceIdentity(IQXDriveSchemaManager* manager, int nSchemaInstance, DeviceIdentity* pIdentity) {
  // Stops at the first refused attribute; the fields before it are already set, so a false result
  // means the identity must not be used.
  return ReadAttribute(manager, nSchemaInstance, kAttributeBrand, &pIdentity->nBrand) &&
         ReadAttribute(manager, nSchemaInstance, kAttributeFamily, &pIdentity->nFamily) &&
         ReadAttribute(manager, nSchemaInstance, kAttributeConfig, &pIdentity->nConfig) &&
         ReadAttribute(manager, nSchemaInstance, kAttributeMajor, &pIdentity->nMajor) &&
         ReadAttribute(manager, nSchemaInstance, kAttributeMinor, &pIdentity->nMinor);
}

// The identity of the device at the port as the model reports it for the tree.
DeviceIdentity PortIdentity(CDriveInterface& model, int nModuleType, int nPort) {
  // The order must match the fields of DeviceIdentity, which are filled by position.
  return {model.GetDeviceBrandCode(nModuleType, nPort), model.GetDeviceFamilyCode(nModuleType, nPort),
          model.GetDeviceConfigCode(nModuleType, nPort), model.GetMajorRevision(nModuleType, nPort),
          model.GetMinorRevision(nModuleType, nPort)};
}

bool operator==(const DeviceIdentity& a, const DeviceIdentity& b) {
  return a.nBrand == b.nBrand && a.nFamily == b.nFamily && a.nConfig == b.nConfig && a.nMajor == b.nMajor &&
         a.nMinor == b.nMinor;
}

// Both channels as the device needs them, into a record that is handed out only when every reading worked.
bool UploadRecord(CDriveInterface& model, int nSchemaInstance, CcvInfo* pRecord) {
  // On a device without dual port the second channel keeps the values of a fresh CcvInfo. An
  // upload that leaves a channel unread returns 1 and so still yields a record.
  const int bDualPort = model.IsDeviceDualPort(nSchemaInstance);
  CcvInfo record;
  if (!model.UploadCCVFromDrive(nSchemaInstance, 0, record)) return false;
  if (bDualPort && !model.UploadCCVFromDrive(nSchemaInstance, 1, record)) return false;
  *pRecord = record;
  return true;
}

// The difference bits of one channel: unread, or read and unsupported, for each side.
int ChannelBits(CcvInfo& a, CcvInfo& b, int nChannel) {
  const ChannelMembers ca = Channel(a, nChannel);
  const ChannelMembers cb = Channel(b, nChannel);
  int bits = 0;
  // Support is judged only once the channel was read, so each side adds at most one bit per
  // channel.
  if (ca.read == 0)
    bits |= kUnreadBitA;
  else if (ca.supported == 0)
    bits |= kUnsupportedBitA;
  if (cb.read == 0)
    bits |= kUnreadBitB;
  else if (cb.supported == 0)
    bits |= kUnsupportedBitB;
  return bits;
}

}  // namespace

// Returns 1 for three outcomes: unread when the device could not be asked, read but unsupported,
// or read with its enabled state and value. It returns 0 when a later question fails.
int CDriveInterface::UploadCCVFromDrive(int nSchemaInstance, int nChannel, CcvInfo& ccvInfo) {
  ChannelMembers channel = Channel(ccvInfo, nChannel == 0 ? 0 : 1);
  // Cleared first, so that each early return with 0 leaves the channel unread instead of holding
  // old values.
  channel.Set(0, 0, 0, 0);
  if (m_pIQXDriveSchemaManager == nullptr) return 0;

  const LONG flagsId = nChannel == 0 ? kGenericCcvFlagsChannel1 : kGenericCcvFlagsChannel2;
  CComBSTR text(u"");
  LONG flags = 0;
  // Starts as neither accepted status: a failed call that writes no status must not pass for
  // kStatusOk, which is 0.
  LONG status = kSupportStatusNotReported;
  HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(nSchemaInstance, flagsId, &text, &flags, &status);
  // A failed call with an accepted status goes on with the flags word, which is still 0, without
  // the supported bit, if the call did not write it.
  if (FAILED(hr) && status != kStatusOk && status != kStatusNotAvailable) {
    // The device could not be asked: the channel stays unread, for the comparison to report.
    TRACE_DUMP(1, u"  --CDriveInterface::UploadCCVFromDrive 01", "ERROR: Call to GetGenericData(%d, %d) Failed: %08X",
               nSchemaInstance, static_cast<int>(flagsId), hr);
    return 1;
  }

  bool supported = (flags & kCcvSupportedBit) != 0;
  if (!supported) {
    // The override is asked just when the bit is missing, so it can add support but not take it
    // away, and the five attribute reads are spared otherwise.
    DeviceIdentity identity;
    if (!ReadInstanceIdentity(m_pIQXDriveSchemaManager, nSchemaInstance, &identity)) return 0;
    supported = GetCcvInfoOverride().OverrideCcv2x02Compliant(identity.nBrand, identity.nFamily, identity.nConfig,
                                                               identity.nMajor, identity.nMinor);
  }
  if (!supported) {
    channel.Set(1, 0, 0, 0);
    return 1;
  }

  int enabled = 0;
  int value = 0;
  if (nChannel == 0) {
    LONG flag = 0;
    hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(nSchemaInstance, kFlagChannel1Enabled, &flag);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::UploadCCVFromDrive 02",
                 "ERROR: Call to GetDeviceAttributeFlag(%d, %d) Failed: %08X", nSchemaInstance,
                 static_cast<int>(kFlagChannel1Enabled), hr);
      return 0;
    }
    enabled = flag != 0 ? 1 : 0;
    // The value lies under a different attribute depending on the enabled state, so the flag must
    // be read first.
    const LONG valueId = enabled ? kAttributeChannel1ValueEnabled : kAttributeChannel1ValueDisabled;
    if (!ReadAttribute(m_pIQXDriveSchemaManager, nSchemaInstance, valueId, &value)) return 0;
  } else {
    CComBSTR data(u"");
    LONG dataValue = 0;
    LONG dataStatus = 0;
    hr = m_pIQXDriveSchemaManager->GetGenericData(nSchemaInstance, kGenericCcvChannel2Data, &data, &dataValue,
                                                  &dataStatus);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::UploadCCVFromDrive 03", "ERROR: Call to GetGenericData(%d, %d) Failed: %08X",
                 nSchemaInstance, static_cast<int>(kGenericCcvChannel2Data), hr);
      return 0;
    }
    const CString csData(data.m_str);
    std::vector<int> numbers;
    ParseIntList(csData, numbers);
    // Four numbers are needed because the fourth, numbers[3], carries the enabled bits; a fourth
    // number of 16 gives 0x10 and enables the channel, 8 gives 0.
    if (numbers.size() < 4) {
      TRACE_DUMP(1, u"  --CDriveInterface::UploadCCVFromDrive 03", "ERROR: Call to GetGenericData(%d, %d) Failed: %s",
                 nSchemaInstance, static_cast<int>(kGenericCcvChannel2Data), static_cast<const WCHAR*>(csData));
      return 0;
    }
    enabled = (numbers[3] & kChannel2EnabledBits) != 0 ? 1 : 0;
    // Unlike the first channel, a second channel that is not enabled is recorded as unsupported,
    // not as supported and disabled.
    if (!enabled) {
      channel.Set(1, 0, 0, 0);
      return 1;
    }
    if (!ReadAttribute(m_pIQXDriveSchemaManager, nSchemaInstance, kAttributeChannel2Value, &value)) return 0;
  }
  // Written after the last read that can fail, so the channel is not left half filled.
  channel.Set(1, 1, enabled, value);
  return 1;
}

// Reads from nSchemaInstance but stores at the instance the port holds in the tree; with no
// instance there, nothing is stored and the result is 1.
int CDriveInterface::UploadCcvInfoToPort(int nSchemaInstance, int nModuleType, int nPort) {
  CcvInfo record;
  if (!UploadRecord(*this, nSchemaInstance, &record)) return 0;
  return SetPortCcvInfo(nPort, record, nModuleType);
}

int CDriveInterface::UploadCcvInfoForSchemaInstance(int nSchemaInstance) {
  CcvInfo record;
  if (!UploadRecord(*this, nSchemaInstance, &record)) return 0;
  return SetCcvInfoForSchemaInstance(nSchemaInstance, record);
}

int CDriveInterface::UploadOnlinePortCcvInfo(int nPort) {
  const int instance = GetPortSchemaInstance(nPort, kTreeOnline);
  // An empty port has nothing to upload and counts as done.
  if (instance == 0) return 1;
  CcvInfo record;
  if (!UploadRecord(*this, instance, &record)) return 0;
  return SetPortCcvInfo(nPort, record, kTreeOnline);
}

int CDriveInterface::UploadOnlineCcvInfo() {
  // Without an online host the result is 0. The first port that fails ends the loop, and records
  // of lower ports stay stored.
  if (GetHostSchemaInstance(kTreeOnline) == 0) return 0;
  for (int port = 0; port < kModelPortCount; ++port) {
    if (GetPortSchemaInstance(port, kTreeOnline) != 0 && !UploadOnlinePortCcvInfo(port)) return 0;
  }
  return 1;
}

// The record is cleared first, so an empty port answers 1 with a cleared record. The override is
// applied to the copy handed out, and the stored text is left as it is.
int CDriveInterface::GetPortCcvInfo(int nPort, CcvInfo& ccvInfo, int nModuleType) {
  ccvInfo.Clear();
  const int instance = GetPortSchemaInstance(nPort, nModuleType);
  if (instance == 0) return 1;
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR text(u"");
  LONG value = 0;
  LONG status = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetGenericData(instance, kGenericStoredCcvRead, &text, &value, &status)))
    return 0;
  // A stored text that cannot be read stands for a record of which nothing is known.
  ccvInfo.Parse(CString(text.m_str));
  const DeviceIdentity identity = PortIdentity(*this, nModuleType, nPort);
  ccvInfo.ApplyOverride(identity.nBrand, identity.nFamily, identity.nConfig, identity.nMajor, identity.nMinor);
  return 1;
}

// Works like GetPortCcvInfo, but takes the identity from the instance's own attributes, since no
// port is known; a refused attribute makes the result 0, with ccvInfo already parsed but not
// overridden.
int CDriveInterface::GetCcvInfoForSchemaInstance(int nSchemaInstance, CcvInfo& ccvInfo) {
  ccvInfo.Clear();
  if (nSchemaInstance <= 0) return 1;
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR text(u"");
  LONG value = 0;
  LONG status = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetGenericData(nSchemaInstance, kGenericStoredCcvRead, &text, &value,
                                                      &status)))
    return 0;
  ccvInfo.Parse(CString(text.m_str));
  DeviceIdentity identity;
  if (!ReadInstanceIdentity(m_pIQXDriveSchemaManager, nSchemaInstance, &identity)) return 0;
  ccvInfo.ApplyOverride(identity.nBrand, identity.nFamily, identity.nConfig, identity.nMajor, identity.nMinor);
  return 1;
}

int CDriveInterface::SetPortCcvInfo(int nPort, const CcvInfo& ccvInfo, int nModuleType) {
  return SetCcvInfoForSchemaInstance(GetPortSchemaInstance(nPort, nModuleType), ccvInfo);
}

int CDriveInterface::SetCcvInfoForSchemaInstance(int nSchemaInstance, const CcvInfo& ccvInfo) {
  // An instance of 0, as SetPortCcvInfo passes for an empty port, is nothing to store and not a
  // failure.
  if (nSchemaInstance <= 0) return 1;
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR text(ccvInfo.ToText());
  LONG status = 0;
  return SUCCEEDED(m_pIQXDriveSchemaManager->SetGenericData(nSchemaInstance, kGenericStoredCcvWrite, text, 0,
                                                            &status))
             ? 1
             : 0;
}

// Returns 1 when a comparison was made and leaves the answer in *pnBits, 0 meaning equal. A
// difference in presence or identity ends the call at once; the channel states follow, and plain
// values are compared only while no bit is set.
int CDriveInterface::CompareCcvInfo(int nModuleTypeA, int nModuleTypeB, int nPort, int* pnBits, int bFlag) {
  if (pnBits == nullptr) return 0;
  // Must precede the readings below, which take the stored record, so that freshly uploaded values
  // are what an online side is compared by.
  if (nModuleTypeA == kTreeOnline || nModuleTypeB == kTreeOnline) UploadOnlinePortCcvInfo(nPort);

  *pnBits = 0;
  const int instanceA = GetPortSchemaInstance(nPort, nModuleTypeA);
  const int instanceB = GetPortSchemaInstance(nPort, nModuleTypeB);
  if ((instanceA != 0) != (instanceB != 0)) {
    *pnBits = kDiffersBit;
    return 1;
  }
  if (!(PortIdentity(*this, nModuleTypeA, nPort) == PortIdentity(*this, nModuleTypeB, nPort))) {
    *pnBits = kDiffersBit;
    return 1;
  }
  // Past the first test both ports are empty or both are occupied, so testing one side is enough.
  if (instanceA == 0) return 1;

  // Asked of one side: the identities were found equal above.
  const int bDualPort = IsDeviceDualPort(instanceA);
  CcvInfo a;
  CcvInfo b;
  if (!GetPortCcvInfo(nPort, a, nModuleTypeA) || !GetPortCcvInfo(nPort, b, nModuleTypeB)) {
    *pnBits = kDiffersBit;
    return 0;
  }
  *pnBits |= ChannelBits(a, b, 0);
  if (bDualPort) *pnBits |= ChannelBits(a, b, 1);

  if (*pnBits != 0 && bFlag) {
    // The server's own comparison of the two devices settles what the records cannot tell.
    IQXDriveCompare* compare = nullptr;
    const HRESULT created = CoCreateInstance(CLSID_QXDriveCompare, nullptr, CLSCTX_ALL, IID_IQXDriveCompare,
                                             reinterpret_cast<void**>(&compare));
    // When the comparison object cannot be made, the records decide below.
    if (SUCCEEDED(created) && compare != nullptr) {
      // Starts as 1, so an answer the call does not write counts as a difference.
      LONG differs = 1;
      const LONG window = static_cast<LONG>(reinterpret_cast<intptr_t>(m_hParentWindow));
      const HRESULT hr = compare->CompareDevices(instanceA, instanceB, 1, 1, window, kCompareOptions, 0, &differs);
      // Released before the result is tested, so both returns have given the object up.
      compare->Release();
      if (FAILED(hr)) return 0;
      *pnBits = differs != 0 ? kDiffersBit : 0;
      return 1;
    }
  }

  if (*pnBits != 0) *pnBits |= kDiffersBit;
  if (a.m_bChannel1Enabled != b.m_bChannel1Enabled || (bDualPort && a.m_bChannel2Enabled != b.m_bChannel2Enabled))
    *pnBits |= kDiffersBit;
  // The values are compared on both channels whatever the device: a second-channel value that differs on a
  // device with one channel is a record that differs, and the comparison says so rather than hide it.
  if (*pnBits == 0 && (a.m_nChannel1Value != b.m_nChannel1Value || a.m_nChannel2Value != b.m_nChannel2Value))
    *pnBits |= kDiffersBit;
  return 1;
}
