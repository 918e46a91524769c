// What drivehost compare tells of a run from what its engine showed: the differences the server's compare reports
// listed and those its question pages and dialogs showed, one line each.
#pragma once
#include <string>
#include <vector>

#include "kpl/win32.h"

#include "drivedb/DriveDbTesting.h"
#include "services/IDriveModule.h"

namespace host::drivehost {

// The ports of the online tree whose instances a ";%d..." list names, as the drive model holds them: "0, 5".
std::string PortsOfOnlineInstances(IDriveModule* model, const std::string& list);

// One line per difference a ShowCompareReportList call listed: "port P: NAME: project X, drive Y".
std::vector<std::string> CompareReportLines(IDriveModule* model, const drivedb::test::CallRecord& call);

// The titles of a compare report's two columns, as the user reads them above the values ("Project | Drive"), of a
// ShowCompareReportList or ShowCompareReport call (both give them as their sixth and seventh inputs); empty where
// the call has none.
std::string CompareReportColumns(const drivedb::test::CallRecord& call);

// One line per difference the comparison thread's detailed upload or download dialog shows when its Compare is
// pressed for each port of the drive's tree, as a user reads them in the server's report; each report's column
// titles (CompareReportColumns) appended to *columns.
std::vector<std::string> DetailedTransferDialogLines(HWND dialog, std::vector<std::string>* columns);

// The port of the project's or the drive's tree (cache, online or working) whose device is that schema
// instance; empty when no tree holds it.
std::string PortOfSchemaInstance(IDriveModule* model, int schemaInstance);

// One line per row of the worker's I/O differences page (its grid: the name, the project's value, the drive's):
// "port P: NAME: project X, drive Y". A row named "N - device" is at port N; any other at the port of the device
// whose parameter the server named so since call `after`. A page that shows two active static assemblies that
// differ gives "port 0: Static assembly: project Speed Control, drive Position Control" first.
std::vector<std::string> IoDifferencesPageLines(IDriveModule* model, HWND page, uint64_t after);

// One line per address that differs on the worker's network address page, with both addresses and the one the
// drive uses where that differs: "port P: IP address: project X, drive Y (in use Z)".
std::vector<std::string> NetworkAddressPageLines(HWND page, const std::string& port);

// The line of the worker's node address page when the project's node, the drive's configured node and the node
// it uses are not all one: "port P: Node address: project X, drive Y (in use Z)".
std::vector<std::string> NodeAddressPageLines(HWND page, const std::string& port);

// Whether `line` is an address line of those pages or the thread's address dialog at `port` ("port 5: IP address:
// ..."), which name the communication module's configured address and assignment by what they are rather than by
// their parameters.
bool NamesAnAddress(const std::string& line, int port);

// One line per link whose project and drive cells differ in an I/O configuration differences dialog of the
// comparison thread (its window and template), whichever of these families shows it: the standard drive's
// datalink words (the drive's) and enables (the adapter's, at `commPort`), the embedded-EtherNet drive's
// datalinks (its adapter's), the embedded controller's static assembly links (the drive's), the multi-drive
// module's devices at its ports 0 to 4 ("port 1: Device: project no device, drive Drive 20"); and the static
// assembly differences dialog's two active assemblies ("port 0: Static assembly: project Speed Control, drive
// Position Control"), and the network address mismatch dialog's differing addresses at `commPort` ("port 5: IP
// address: project X, drive Y (in use Z)"). Nothing for any other window.
std::vector<std::string> IoDifferencesDialogLines(HWND dialog, UINT templateId, const std::string& commPort);

}  // namespace host::drivehost
