// What both comparison engines find about each port of the drive and about the connected communication
// module. Plain value types: the phases fill them, the question pages and the differences dialogs get copies,
// and a copy owns its texts.
#pragma once
#include "kpl/afx.h"

// Ports 0 (the drive) to 14 each have one record in each engine.
inline constexpr int kCorrelationPortCount = 15;

// Bits of CorrelationPortInfo::m_nPortDifferences.
inline constexpr int kPortOnlyInProject = 0x1;
inline constexpr int kPortOnlyInDrive = 0x2;
inline constexpr int kPortCodesDiffer = 0x4;     // family, configuration, rating code or rating options
inline constexpr int kPortRevisionDiffers = 0x8;

// One port of the drive. The project side is the cache tree, the drive side the online tree; schema instances
// are 0 where the port has no device.
struct CorrelationPortInfo {
  int m_nProjectSchemaInstance = 0;
  CString m_strProjectDeviceName;
  int m_nProjectFamilyCode = 0;
  int m_nProjectConfigCode = 0;
  int m_nProjectRatingCode = 0;     // 0 unless the device is rating-coded
  int m_nProjectRatingOptions = 0;
  int m_nProjectRevision = 0;
  CString m_strProjectRevision;
  int m_nDriveMajorRevision = 0;    // set only when the revisions differ
  int m_nDriveMinorRevision = 0;
  int m_nDriveSchemaInstance = 0;
  CString m_strDriveDeviceName;
  CString m_strDriveDeviceDefinition;
  int m_nDriveFamilyCode = 0;
  int m_nDriveConfigCode = 0;
  int m_nDriveRatingCode = 0;
  int m_nDriveRatingOptions = 0;
  int m_nDriveRevision = 0;
  CString m_strDriveRevision;
  int m_nPortDifferences = 0;
  int m_nPort = 0;
  // 1 when the project has a device at the port or the port is the communication module's; only the
  // comparison thread's port device check writes it.
  int m_nDevicePresent = 0;
};

// The connected communication module, project side and drive side of each pair. The page-driven worker leaves
// the last four fields 0.
struct ConnectedCommModuleInfo {
  int m_nProjectPort = 0;
  int m_nDrivePort = 0;
  int m_nProjectSchemaInstance = 0;
  int m_nDriveSchemaInstance = 0;
  int m_nProjectInstanceAtDrivePort = 0;  // the device found at the drive module's port, after a move
  int m_nDriveInstanceAtDrivePort = 0;
  int m_nProjectRevision = 0;
  int m_nDriveRevision = 0;
  CString m_strProjectRevision;
  CString m_strDriveRevision;
  int m_nDriveMajorRevision = 0;  // read when the revisions differ
  int m_nDriveMinorRevision = 0;
  int m_nDifferences = 0;         // kPortRevisionDiffers
  int m_nMoved = 0;               // 1 after the module was moved to the drive's port
};
