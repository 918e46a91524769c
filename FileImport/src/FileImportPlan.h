// What Import checked and will do (FileImportDlgImport.cpp), with what it needs to put the project back should a
// step fail after the first change (FileImportRollback.cpp).
#pragma once
#include <algorithm>
#include <vector>

#include "FileImport/FileImportDlg.h"

// A device of the project that the import replaces, as the project held it before: enough to make it again at its
// port with what the user gave it.
struct FileImportReplacedDevice {
  int port = 0;
  CString definition;    // its definition key
  CString configObject;  // its configuration object ("" none)
  CString name;          // the port's name and description the user gave it
  CString description;
  int keying = -1;       // its child module's keying, -1 unread
  bool adcRead = false;  // its automatic device configuration settings, when the port takes part
  LONG adcEnabled = 0, shutdownParentOnFault = 0;
  ULONG safetyPassword = 0;
};

struct CFileImportDlg::ImportPlan {
  int commPort = 0;                // the project's communication module port; 0 when it has none
  int projectCommSi = 0;
  CString commDefinition;          // its definition key (when it is recreated)
  CString projectConfigObject;     // its configuration object (when it is recreated, or given the file's)
  bool replaced = false;
  int importCommPort = 0;
  int discardedFileCommPort = 0;   // the file's device that gives way to the project's module, 0 none
  bool hostTaken = false;
  std::vector<int> takenPorts;     // the file's ticked ports 1 to 14
  std::vector<int> identicalPorts; // the ports 1 to 14 whose devices are identical, revision included: left as the
                                   // project holds them
  std::vector<int> fileInstances;  // their instances, in the same order
  std::vector<FileImportReplacedDevice> replacedDevices;  // the project's devices the ports taken replace (the
                                                          // whole drive: every device but the module's)
  FileImportReplacedDevice projectDrive;       // the whole drive taken: the project's drive at port 0,
  FileImportReplacedDevice projectCommModule;  // and its communication module (port 0: none), as they were
  std::vector<int> childPorts;  // the whole drive taken: the ports whose child modules the project's devices keep
  bool revisionChange = false;
  int major = 0, minor = 0;
  int projectMajor = 0, projectMinor = 0;  // the communication module's revision before the import
  CString fileConfigObject;        // the file's communication module's configuration object

  bool Replaces(int port) const {
    return std::any_of(replacedDevices.begin(), replacedDevices.end(),
                       [port](const FileImportReplacedDevice& device) { return device.port == port; });
  }
};
