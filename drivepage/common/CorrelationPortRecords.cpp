/*
 * Turns the server's answers about a port's devices into one comparison record and classifies the
 * outcome. PortDeviceReader wraps the single server calls, and ReadPortDevice chains them into a
 * PortDeviceValues that StoreProjectDevice or StoreDriveDevice copies to its side of the record.
 * StartMatchedPortRecord zeroes ratings and revisions, so it has to run before those stores or it
 * would wipe their values. PortDifference then judges the filled record; it also needs both schema
 * instances, which the stores do not set.
 */
#include "common/CorrelationPortRecords.h"

#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"

namespace correlation_records {

namespace codes = drivedb_codes;

void PortDeviceReader::TraceFailure(const char* pszCall, int nAttribute, HRESULT hr, int schemaInstance) const {
  CString call;
  // A negative attribute marks a call that takes none: -1 gives "GetDeviceDefinition()", while 5
  // would give "GetDeviceAttribute(5)".
  if (nAttribute < 0) call.Format("%hs()", pszCall);
  else call.Format("%hs(%d)", pszCall, nAttribute);
  if (port_ == kNoPort)
    TRACE_DUMP(1, tag_, "ERROR: calling %s: %08X SI: %d", call, static_cast<unsigned>(hr), schemaInstance);
  else
    TRACE_DUMP(1, tag_, "ERROR: calling %s: %08X SI: %d Port: %d", call, static_cast<unsigned>(hr), schemaInstance,
               port_);
}

bool PortDeviceReader::Value(int schemaInstance, LONG attribute, int& value) const {
  // The server writes into a local, so the caller's value changes only after a successful call.
  LONG read = 0;
  const HRESULT hr = server_->GetDeviceAttribute(schemaInstance, attribute, &read);
  if (FAILED(hr)) {
    TraceFailure("GetDeviceAttribute", static_cast<int>(attribute), hr, schemaInstance);
    return false;
  }
  value = static_cast<int>(read);
  return true;
}

bool PortDeviceReader::Text(int schemaInstance, LONG attribute, CString& text) const {
  BSTR read = nullptr;
  const HRESULT hr = server_->GetDeviceTextAttribute(schemaInstance, attribute, &read);
  // A success with a null string gives an empty text, so the caller's old text does not outlive a
  // successful read.
  if (SUCCEEDED(hr)) text = read != nullptr ? CString(read) : CString();
  // Freed on both outcomes; SysFreeString accepts null, so a call that returned no string needs no
  // separate case.
  SysFreeString(read);
  if (FAILED(hr)) TraceFailure("GetDeviceTextAttribute", static_cast<int>(attribute), hr, schemaInstance);
  return SUCCEEDED(hr);
}

bool PortDeviceReader::Definition(int schemaInstance, CString& definition) const {
  BSTR read = nullptr;
  const HRESULT hr = server_->GetDeviceDefinition(schemaInstance, &read);
  if (SUCCEEDED(hr)) definition = read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  if (FAILED(hr)) TraceFailure("GetDeviceDefinition", -1, hr, schemaInstance);
  return SUCCEEDED(hr);
}

bool PortDeviceReader::Flag(int schemaInstance, LONG flag, LONG& value) const {
  LONG read = 0;
  const HRESULT hr = server_->GetDeviceAttributeFlag(schemaInstance, flag, &read);
  if (FAILED(hr)) {
    TraceFailure("GetDeviceAttributeFlag", static_cast<int>(flag), hr, schemaInstance);
    return false;
  }
  value = read;
  return true;
}

bool ReadPortDevice(const PortDeviceReader& reader, int schemaInstance, PortDeviceValues& values) {
  // Gathered in a local first: even when the last read fails, the caller's values stay whole
  // instead of half replaced.
  PortDeviceValues read;
  // The chain stops at the first failed read, so one failure leaves one trace and no further
  // server calls.
  if (!reader.Text(schemaInstance, codes::kDevTextTypeName, read.strDeviceName) ||
      !reader.Definition(schemaInstance, read.strDeviceDefinition) ||
      !reader.Value(schemaInstance, codes::kDevAttrFamilyCode, read.nFamilyCode) ||
      !reader.Value(schemaInstance, codes::kDevAttrConfigCode, read.nConfigCode))
    return false;
  LONG ratingCoded = 0;
  if (!reader.Flag(schemaInstance, codes::kDevFlagRatingCoded, ratingCoded)) return false;
  // With any other flag value both rating fields keep their initial 0, so two devices without
  // coded ratings compare as equal there.
  if (ratingCoded == 1 && (!reader.Value(schemaInstance, codes::kDevAttrRatingCode, read.nRatingCode) ||
                           !reader.Value(schemaInstance, codes::kDevAttrRatingOptions, read.nRatingOptions)))
    return false;
  if (!reader.Value(schemaInstance, codes::kDevAttrRevision, read.nRevision) ||
      !reader.Text(schemaInstance, codes::kDevTextRevision, read.strRevision))
    return false;
  values = read;
  return true;
}

namespace {

// One side's fields of a record.
struct PortSide {
  CString CorrelationPortInfo::*name;
  CString CorrelationPortInfo::*revisionText;
  int CorrelationPortInfo::*family;
  int CorrelationPortInfo::*config;
  int CorrelationPortInfo::*rating;
  int CorrelationPortInfo::*ratingOptions;
  int CorrelationPortInfo::*revision;
};

// The entries are matched by position, and the five int members share one type: two swapped
// entries would still compile and fill the wrong fields.
constexpr PortSide kProjectSide{&CorrelationPortInfo::m_strProjectDeviceName,
                                &CorrelationPortInfo::m_strProjectRevision,
                                &CorrelationPortInfo::m_nProjectFamilyCode,
                                &CorrelationPortInfo::m_nProjectConfigCode,
                                &CorrelationPortInfo::m_nProjectRatingCode,
                                &CorrelationPortInfo::m_nProjectRatingOptions,
                                &CorrelationPortInfo::m_nProjectRevision};
constexpr PortSide kDriveSide{&CorrelationPortInfo::m_strDriveDeviceName,
                              &CorrelationPortInfo::m_strDriveRevision,
                              &CorrelationPortInfo::m_nDriveFamilyCode,
                              &CorrelationPortInfo::m_nDriveConfigCode,
                              &CorrelationPortInfo::m_nDriveRatingCode,
                              &CorrelationPortInfo::m_nDriveRatingOptions,
                              &CorrelationPortInfo::m_nDriveRevision};

void StoreDevice(CorrelationPortInfo& record, const PortSide& side, const PortDeviceValues& values) {
  record.*side.name = values.strDeviceName;
  record.*side.revisionText = values.strRevision;
  record.*side.family = values.nFamilyCode;
  record.*side.config = values.nConfigCode;
  record.*side.rating = values.nRatingCode;
  record.*side.ratingOptions = values.nRatingOptions;
  record.*side.revision = values.nRevision;
}

}  // namespace

void StoreProjectDevice(CorrelationPortInfo& record, const PortDeviceValues& values) {
  StoreDevice(record, kProjectSide, values);
}

void StoreDriveDevice(CorrelationPortInfo& record, const PortDeviceValues& values) {
  StoreDevice(record, kDriveSide, values);
  record.m_strDriveDeviceDefinition = values.strDeviceDefinition;
}

void StartMatchedPortRecord(CorrelationPortInfo& record, int port, const MatchedDevice& project,
                            const MatchedDevice& drive) {
  record.m_nPort = port;
  record.m_nPortDifferences = 0;
  record.m_nProjectSchemaInstance = project.nSchemaInstance;
  record.m_nDriveSchemaInstance = drive.nSchemaInstance;
  record.m_nProjectFamilyCode = project.nFamilyCode;
  record.m_nDriveFamilyCode = drive.nFamilyCode;
  record.m_nProjectConfigCode = project.nConfigCode;
  record.m_nDriveConfigCode = drive.nConfigCode;
  // Equal zeros keep ratings and revisions from counting as differences until the device values
  // are stored; before that, PortDifference can tell a matched pair apart only by family or
  // configuration code.
  record.m_nProjectRatingCode = record.m_nDriveRatingCode = 0;
  record.m_nProjectRatingOptions = record.m_nDriveRatingOptions = 0;
  record.m_nProjectRevision = record.m_nDriveRevision = 0;
}

// Revisions are left out because PortDifference reports them with a bit of their own.
bool PortDevicesDiffer(const CorrelationPortInfo& record) {
  return record.m_nProjectFamilyCode != record.m_nDriveFamilyCode ||
         record.m_nProjectConfigCode != record.m_nDriveConfigCode ||
         record.m_nProjectRatingCode != record.m_nDriveRatingCode ||
         record.m_nProjectRatingOptions != record.m_nDriveRatingOptions;
}

// Only returns the bit; m_nPortDifferences is left to the caller. The order of the tests decides
// which bit wins: family codes 4 and 5 with revisions 1 and 2 give kPortCodesDiffer alone.
int PortDifference(const CorrelationPortInfo& record) {
  const bool project = record.m_nProjectSchemaInstance != 0;
  const bool drive = record.m_nDriveSchemaInstance != 0;
  // Instance 0 means no device on that side. These tests come before the codes, since an absent
  // side's codes say nothing: project 0 and drive 7 give kPortOnlyInDrive whatever the codes hold.
  if (!project && !drive) return 0;
  if (!project) return kPortOnlyInDrive;
  if (!drive) return kPortOnlyInProject;
  if (PortDevicesDiffer(record)) return kPortCodesDiffer;
  return record.m_nProjectRevision != record.m_nDriveRevision ? kPortRevisionDiffers : 0;
}

}  // namespace correlation_records
