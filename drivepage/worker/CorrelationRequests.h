// The records of the page-driven comparison's questions (WM_CORRELATION_QUESTION) and endings
// (WM_CORRELATION_ENDED), and the five window messages the worker posts to the drive page.
#pragma once
#include <array>
#include <vector>

#include "common/CorrelationRecords.h"
#include "kpl/afx.h"

// wparam: the status's token; lparam: a parcel's token (or 0), see common/CorrelationIntake.h.
inline constexpr UINT WM_CORRELATION_ENDED = 0x600;     // lparam: CorrelationEndedRequest
inline constexpr UINT WM_CORRELATION_START = 0x601;     // lparam: CorrelationStartPath
inline constexpr UINT WM_CORRELATION_PROGRESS = 0x602;
inline constexpr UINT WM_CORRELATION_FINISHED = 0x603;
inline constexpr UINT WM_CORRELATION_QUESTION = 0x604;  // lparam: a question record (kinds 1-7, 10)

enum CorrelationPageKind : int {
  kPageDiffsFound = 1,
  kPageIODifferences = 2,
  kPageLanguageMismatch = 3,
  kPageEnableDifferences = 4,
  kPageTempPeripheral = 5,
  kPageIPDifferences = 6,
  kPageCNETDifferences = 7,
  kPageEndedConnect = 8,
  kPageEndedModuleStatus = 9,
  kPageModbusMapping = 10,
  kPageSetupFailed = 11,
};

// The rows of the I/O differences grid: three cells each (a cell may hold any text, commas included).
using CorrelationRows = std::vector<std::array<CString, 3>>;

// An answer field that no page has written yet: the phases act only on an explicit answer.
inline constexpr int kNoAnswer = -1;

struct CorrelationRequest {
  explicit CorrelationRequest(int kind) : nKind(kind) {}
  int nKind;
};

struct DiffsFoundRequest : CorrelationRequest {
  DiffsFoundRequest() : CorrelationRequest(kPageDiffsFound) {}
  CString strOfflineInstances;  // ";%d" per differing port
  CString strOnlineInstances;
  int nFirstOfflineInstance = 0;
  CString strModuleName;
  CString strDrivePath;
  int bUploadAllowed = 0;
  int bDownloadAllowed = 0;
  int nAnswer = kNoAnswer;  // 0 upload, 1 download
};

struct IODifferencesRequest : CorrelationRequest {
  IODifferencesRequest() : CorrelationRequest(kPageIODifferences) {}
  int nListCode = 0;  // 101 datalinks, 102 embedded-EtherNet datalinks, 103 multi-drive I/O, 104 static assembly
  CString strModuleName;
  CString strDrivePath;
  int nRowCount = 0;
  // The grid's rows as the phases found them.
  CorrelationRows rows;
  CString strOnlineAssembly;
  CString strOfflineAssembly;
  // The ports whose project device holds its defaults in place of what the project stores of it: their values
  // are not written into the drive, and the page's continue says so before the worker goes on.
  std::vector<int> portsLeft;
};

struct LanguageMismatchRequest : CorrelationRequest {
  LanguageMismatchRequest() : CorrelationRequest(kPageLanguageMismatch) {}
  CString strWorkstationLanguage;
  CString strDriveLanguage;
  int nOption1 = 0;
  int nOption2 = 0;
  int nOption3 = 0;
  int nChoice = kNoAnswer;  // 1, 2 or 3
  int bCancelled = 0;
};

// The answers of the enable differences question besides 0 (reset and back): the reset dialog gave up, or the
// user declined the reset and none was ordered.
inline constexpr int kResetFailed = 1;
inline constexpr int kResetDeclined = 2;

struct EnableDifferencesRequest : CorrelationRequest {
  EnableDifferencesRequest() : CorrelationRequest(kPageEnableDifferences) {}
  CString strEnables1;  // eight binary digits, highest bit first
  CString strEnables2;
  int nDriveInstance = 0;
  int nAdapterInstance = 0;
  int bResetCancelled = 0;  // kResetFailed or kResetDeclined
};

struct TempPeripheralRequest : CorrelationRequest {
  TempPeripheralRequest() : CorrelationRequest(kPageTempPeripheral) {}
  CorrelationPortInfo portInfo;
  int nAnswer = kNoAnswer;  // 5 when the user goes on
};

struct IPDifferencesRequest : CorrelationRequest {
  IPDifferencesRequest() : CorrelationRequest(kPageIPDifferences) {}
  CString strValue1;
  CString strValue2;
  CString strValue3;
  CString strValue4;
  CString strValue5;
  CString strValue6;
  CString strValue7;
  CString strValue8;
  CString strValue9;
  CString strValue10;
  CString strValue11;
  CString strValue12;
  int bDiffers1 = 0;
  int bDiffers2 = 0;
  int bDiffers3 = 0;
};

struct CNETDifferencesRequest : CorrelationRequest {
  CNETDifferencesRequest() : CorrelationRequest(kPageCNETDifferences) {}
  int nProjectAddress = 0;
  int nDriveAddress1 = 0;
  int nDriveAddress2 = 0;
  int bDiffers1 = 0;
  int bDiffers2 = 0;
};

struct ModbusMappingRequest : CorrelationRequest {
  ModbusMappingRequest() : CorrelationRequest(kPageModbusMapping) {}
  CString strList1;
  CString strList2;
  CString strList3;
  CString strList4;
};

// Kinds 8, 9 and 11.
struct CorrelationEndedRequest : CorrelationRequest {
  CorrelationEndedRequest(int kind, const CString& reason) : CorrelationRequest(kind), strReason(reason) {}
  CString strReason;
};

// The drive path that WM_CORRELATION_START hands to the page (empty: the new worker finds the path itself).
struct CorrelationStartPath {
  CString strPath;
};
