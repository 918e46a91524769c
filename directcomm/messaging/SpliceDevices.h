// The splice that asks the devices along the workstation-to-controller path: the packet server it talks
// through, pointed at one path after another, and the checks that decide node by node whether the two paths
// are concatenated, merged or shortened. Every decision is traced.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"
#include "messaging/PathSegList.h"

struct AsConfigBlock;
class TzASAPacketServer;
class TzASAAcPacketServer;

// The identity a splice compares nodes by.
struct TzPathSpliceIdentityInfo {
  WORD vendorId = 0;
  WORD deviceType = 0;
  WORD productCode = 0;
  DWORD serialNumber = 0;
};
bool operator==(const TzPathSpliceIdentityInfo& a, const TzPathSpliceIdentityInfo& b);

// Points the configuration block at the path over the communication type ("DF1", "CNET", "ENET", "ONET",
// "DHP"; empty: derived from the driver). "SCOUTLIST" is TzE_COMM_UNSUPPORTED, any other type E_FAIL.
HRESULT SetCommunicationTarget(AsConfigBlock* block, const char* commType, const char* path, const char* driver);
// Closes the server's connection and stores the text as the path of its communication type.
HRESULT SetTargetPath(TzASAPacketServer* server, const char* path);
// The path of the list followed by the extra segment (when given) as the server's path.
HRESULT TzSetPathForSplicePath(TzASAPacketServer* server, const PathSegList* list, const TzPathSegment* extra);
// A packet server on the workstation-to-controller path, started with a ping; nothing is left on a failure.
HRESULT CreateSplicePacketServer(const char* commType, const char* driver, const char* ws2ac,
                                 TzASAAcPacketServer** out);

// The identity of the device at the server's path: TzE_COMM_BADPATH for a CIP error (TzE_COMM_ADDRESSTOSELF for
// general status 1 with 0x0318), TzE_BADREPLY for fewer than 14 bytes, other failures as they are.
HRESULT ReadSpliceIdentity(TzASAPacketServer* server, TzPathSpliceIdentityInfo* identity);
// True for the strict dotted IPv4 form: four decimal parts of 0 to 255.
bool IsDottedIpAddress(const char* text, size_t length, DWORD* address);

// The checks (0 yes, 1 no, or a failure; see the implementation).
HRESULT CheckLoopback(TzASAPacketServer* server, const PathSegList& toNode, const PathSegList& module,
                      bool reportTimeout);
HRESULT CheckWorkstationLoopback(TzASAPacketServer* server, const PathSegList& workstation, PathSegList* kept);
HRESULT CheckReflection(TzASAPacketServer* server, const PathSegList& toNode, const PathSegList& module,
                        bool atController);
HRESULT CheckIpMismatch(TzASAPacketServer* server, WORD entryInstance, const PathSegList& toNode);

// Joins the two lists by asking the devices; the result text in out[0 .. *length).
HRESULT SpliceLists(TzASAPacketServer* server, const PathSegList& workstation, const PathSegList& module, char* out,
                    size_t* length, BOOL* ioInWs2ac, bool reportTimeout);
