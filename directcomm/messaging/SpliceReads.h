// The reads of the splice's checks (see SpliceReads.cpp); each traces what it reads.
#pragma once
#include <vector>

#include "kpl/base/types.h"

class TzASAPacketServer;
class PathSegList;

// The Identity object's Get Attributes All data (at most 90 bytes); with a CIP error its general status and
// first extended status word.
HRESULT ReadIdentityRecord(TzASAPacketServer* server, std::vector<BYTE>* data, BYTE* general, WORD* extended);
// The Port object's entry port instance (class attribute 8) and the port number of that instance; exactly 2
// bytes, not 0, else TzE_BADREPLY.
HRESULT ReadEntryPortInstance(TzASAPacketServer* server, WORD* instance);
HRESULT ReadIncomingPortNumber(TzASAPacketServer* server, WORD* entryInstance, WORD* port);
HRESULT ReadPortType(TzASAPacketServer* server, WORD entryInstance, WORD* type);
HRESULT ReadTcpIpInstance(TzASAPacketServer* server, WORD entryInstance, DWORD* instance);
HRESULT ReadIpAddressAttribute(TzASAPacketServer* server, WORD classId, DWORD instance, WORD attribute,
                               DWORD* address);
HRESULT IsVendorOneDevice(TzASAPacketServer* server, bool* vendorOne);
// The node's IP address; `*known` false when the device has neither TCP/IP attribute 5 nor vendor 1's object.
HRESULT ReadNodeIpAddress(TzASAPacketServer* server, WORD entryInstance, DWORD* address, bool* known);
// 0 a legacy EtherNet/IP bridge, 1 not, or a failure.
HRESULT IsLegacyRouter(TzASAPacketServer* server, const PathSegList& toNode);
