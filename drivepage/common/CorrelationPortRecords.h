// The one way both comparison engines fill a port's record: the device reads from the drive database server
// with their traces, a device's values stored on one side, the start of a record for a matched pair of devices,
// and the difference bit of a port whose two sides are stored.
#pragma once
#include "common/CorrelationRecords.h"
#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"

namespace correlation_records {

// Reads of one schema instance's device values. A failed read is traced under the tag, with the port when one
// is given ("... SI: %d Port: %d"), and leaves the out value as it was.
class PortDeviceReader {
 public:
  static constexpr int kNoPort = -1;
  PortDeviceReader(IQXDriveSchemaManager* server, const WCHAR* tag, int port = kNoPort)
      : server_(server), tag_(tag), port_(port) {}

  bool Value(int schemaInstance, LONG attribute, int& value) const;
  bool Text(int schemaInstance, LONG attribute, CString& text) const;
  bool Definition(int schemaInstance, CString& definition) const;
  bool Flag(int schemaInstance, LONG flag, LONG& value) const;

 private:
  void TraceFailure(const char* pszCall, int nAttribute, HRESULT hr, int schemaInstance) const;

  IQXDriveSchemaManager* server_;
  const WCHAR* tag_;
  int port_;
};

// What the server holds for one device: type text, definition, codes, revision and revision text.
struct PortDeviceValues {
  CString strDeviceName;
  CString strDeviceDefinition;
  int nFamilyCode = 0;
  int nConfigCode = 0;
  int nRatingCode = 0;     // 0 unless the device is rating-coded
  int nRatingOptions = 0;
  int nRevision = 0;
  CString strRevision;
};

// Reads them in the server's order: type text, definition, family and configuration code, the rating-coded
// flag (rating code and options only when it is 1), revision and revision text. False at the first failed read.
bool ReadPortDevice(const PortDeviceReader& reader, int schemaInstance, PortDeviceValues& values);

// Stores the values on the project side of the record (its definition is not kept) or on the drive side.
void StoreProjectDevice(CorrelationPortInfo& record, const PortDeviceValues& values);
void StoreDriveDevice(CorrelationPortInfo& record, const PortDeviceValues& values);

// A device as a matched pair knows it: its schema instance, family and configuration code.
struct MatchedDevice {
  int nSchemaInstance = 0;
  int nFamilyCode = 0;
  int nConfigCode = 0;
};

// Starts the record of a port whose project and drive devices matched: the port, no difference bits, both
// sides' instance, family and configuration code, their rating codes, rating options and revisions 0. The
// texts and the drive's major and minor revision stay as they are.
void StartMatchedPortRecord(CorrelationPortInfo& record, int port, const MatchedDevice& project,
                            const MatchedDevice& drive);

// The two sides' devices differ in family, configuration code, rating code or rating options.
bool PortDevicesDiffer(const CorrelationPortInfo& record);

// The one difference bit of a record whose instances and values are stored: only in the drive, only in the
// project, other devices, another revision; 0 when nothing differs (also when neither side has a device).
int PortDifference(const CorrelationPortInfo& record);

}  // namespace correlation_records
