// The fixed table of the communication adapters a drive module reaches its network through: by the adapter's
// family and configuration codes, the kind of address the module has, the port the adapter normally sits in,
// the parameter that enables its datalinks, and the adapter parameters (or diagnostic items) that carry its
// network settings. Nothing reads it from a file or from the drive database server.
#pragma once

class CDriveInterface;

namespace comm_adapter {

// A default port taken from the host drive's family (6 for 144, 4 for 145, else 5).
inline constexpr int kPortByHostFamily = -1;
// The adapter's node number is set on the adapter itself, not by a parameter.
inline constexpr int kNodeNotConfigurable = -1;

struct Row {
  int family;
  int config;
  int addressType;            // 1 node number, 2 IP address
  int defaultPort;            // or kPortByHostFamily
  int datalinkEnable;         // 0: none
  int bootp;                  // the parameters below: 0 none
  int nodeConfigured;         // or kNodeNotConfigurable
  int nodeActual;
  int addressSelection;
  int addressSource;
  int ipAddress;              // first of four, most significant byte first
  int subnetMask;
  int gateway;
  int activeIpAddress;        // first of four; parameters or diagnostic items as activeAreItems says
  int activeSubnetMask;
  int activeGateway;
  bool activeAreItems;
};

// The row of an adapter, null when the table has none.
const Row* Find(int nFamily, int nConfig);
// The default port of a row for a host drive of that family.
int DefaultPort(const Row& row, int nHostFamily);
// The keying id given to the host for an adapter of that configuration code under a host drive of that family;
// 0 when none applies.
int KeyingId(int nConfig, int nHostFamily);
// Whether the table knows adapters of that family at all (0 and 160).
bool HasFamily(int nFamily);
// The row of the working tree's connected communication module, null when the table has none.
const Row* OfWorkingTree(const CDriveInterface& model);

}  // namespace comm_adapter
