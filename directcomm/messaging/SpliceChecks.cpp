// The decisions of a splice, node by node from the controller back towards the workstation: loopback (the
// node before and the node the module path reaches are one device), reflection (the module is reached back
// through the port the request came in by) and address translation.
#include <cstdio>
#include <string>

#include "cip/Output.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "messaging/SpliceDevices.h"
#include "messaging/SpliceReads.h"

namespace {

// Both answers are non-negative, so FAILED() lets them through and catches only errors. kSpliceYes
// has the same value as S_OK, so a test against S_OK also sends kSpliceNo down the not-OK branch.
constexpr HRESULT kSpliceYes = 0;
constexpr HRESULT kSpliceNo = 1;
constexpr WORD kSpliceEthernetPortType = 4;
constexpr WORD kSpliceSerialPortA = 2;
constexpr WORD kSpliceSerialPortB = 3;
constexpr WORD kSpliceSecondBackplanePort = 7;

// `list` without its last segment.
PathSegList SpliceWithoutLast(const PathSegList& list) {
  // Works on a copy, so the caller's list stays whole; an empty list comes back empty.
  PathSegList head = list;
  if (!head.Empty()) head.RemoveLast();
  return head;
}

// The port type of the node's entry port: from its Port object, else decided by whether it is a legacy bridge.
HRESULT ReadIncomingPortType(TzASAPacketServer* server, const PathSegList& toNode, WORD entryInstance, WORD* type) {
  as_OutputLine("\nPath-splicing get incoming Port Type");
  // Instance 0 skips the read and goes straight to the legacy bridge test. A CIP error from the
  // read ends up there too, because the device did answer; other failures, such as a time-out, go
  // back to the caller.
  if (entryInstance != 0) {
    const HRESULT read = ReadPortType(server, entryInstance, type);
    if (read == S_OK) {
      as_OutputLineF("\nIncoming port type is %u", unsigned{*type});
      return S_OK;
    }
    if (read != TzE_COMM_CIPERROR) {
      as_OutputLineF("\nError getting incoming Port Type: 0x%08X", static_cast<unsigned>(read));
      return read;
    }
  } else {
    as_OutputLine("\nPath-splicing port object not supported");
  }
  const HRESULT legacy = IsLegacyRouter(server, toNode);
  if (legacy == kSpliceYes) {
    *type = kSpliceEthernetPortType;
    as_OutputLine("\nPath-splicing has determined the port type is Ethernet");
    return S_OK;
  }
  *type = 0;
  as_OutputLine("\nPath-splicing has determined the port type is not Ethernet");
  // The type is 0 both for a plain no and for a failed test, so only the returned result tells the
  // two apart.
  if (legacy == kSpliceNo) return S_OK;
  as_OutputLineF("\nError getting incoming Port Type: 0x%08X", static_cast<unsigned>(legacy));
  return legacy;
}

// 0 when the node's entry port is the module path's first port, 1 when not, or a failure.
HRESULT CompareIncomingPort(TzASAPacketServer* server, const PathSegList& toNode, const PathSegList& module,
                            WORD* entryInstance) {
  *entryInstance = 0;
  // Answered before any request is sent, with *entryInstance left at 0.
  if (module.Empty()) return kSpliceNo;
  // The port read goes to whatever path the server holds, so the server must be pointed at the
  // node first.
  HRESULT result = TzSetPathForSplicePath(server, &toNode, nullptr);
  if (result != S_OK) return result;
  WORD port = 0;
  result = ReadIncomingPortNumber(server, entryInstance, &port);
  if (result != S_OK) return result;
  return module.First().port != port ? kSpliceNo : kSpliceYes;
}

}  // namespace

// Reads two identities and compares them. With toNode [A, B] and module [M, N], the first read
// goes to [A] followed by B and M merged into one segment, the second to [A] alone. Equal
// identities mean that the first hop towards the module leads back to the node before, so both are
// one device. Each read follows its own path change, because the server holds one path at a time.
HRESULT CheckLoopback(TzASAPacketServer* server, const PathSegList& toNode, const PathSegList& module,
                      bool reportTimeout) {
  if (toNode.Empty() || module.Empty()) return E_INVALIDARG;
  const PathSegList before = SpliceWithoutLast(toNode);
  TzPathSegment across;
  MergeSegmentPair(toNode.Last(), module.First(), across);
  as_OutputLine("\nPath-splicing checking for Loopback");
  as_OutputLine("Path-splicing reading identity of first node toward module.");
  HRESULT result = TzSetPathForSplicePath(server, &before, &across);
  if (result != S_OK) return result;
  TzPathSpliceIdentityInfo first;
  const HRESULT firstRead = ReadSpliceIdentity(server, &first);
  // The device itself reports that it was asked to reach its own address, which proves the
  // loopback without a second read.
  if (firstRead == TzE_COMM_ADDRESSTOSELF) {
    as_OutputLine("\nLoopback exists: message status was ACEXT_ADDRESS_TO_SELF_INVALID");
    return kSpliceYes;
  }
  // Without reportTimeout the time-out is only remembered in firstRead. The second read still
  // runs, so a failure to reach the intermediate node is returned and not hidden behind a no.
  if (firstRead == TzE_COMM_TIMEOUT && reportTimeout) {
    as_OutputLine("\nTimeout encountered while checking for Loopback");
    return TzE_COMM_TIMEOUT;
  }
  if (firstRead != S_OK && firstRead != TzE_COMM_TIMEOUT) {
    as_OutputLineF("\nUnexpected error encountered while checking for Loopback: 0x%08X",
                   static_cast<unsigned>(firstRead));
    return firstRead;
  }
  as_OutputLine("\nPath-splicing reading identity of intermediate node toward controller.");
  result = TzSetPathForSplicePath(server, &before, nullptr);
  if (result != S_OK) return result;
  TzPathSpliceIdentityInfo second;
  const HRESULT secondRead = ReadSpliceIdentity(server, &second);
  // With an empty path before the node, a time-out here counts as no loopback, whatever the first
  // read returned and even when reportTimeout is set.
  if (secondRead == TzE_COMM_TIMEOUT && before.Empty()) return kSpliceNo;
  if (secondRead != S_OK) {
    as_OutputLineF("\nUnexpected error encountered while identifying intermediate node: 0x%08X",
                   static_cast<unsigned>(secondRead));
    return secondRead;
  }
  if (firstRead == TzE_COMM_TIMEOUT) {
    // Nothing answered along the module path: no identity shows the two nodes are one.
    as_OutputLine("\nTimeout encountered while checking for Loopback, no loopback indicated because the node "
                  "toward the module did not answer");
    return kSpliceNo;
  }
  if (!(first == second)) {
    as_OutputLine("\nLoopback does not exist: identities do not match");
    return kSpliceNo;
  }
  as_OutputLine("\nLoopback exist: identities match");
  return kSpliceYes;
}

// Uses the last workstation segment as the module path too, so CheckLoopback merges that segment
// with itself and compares the result with the node before. For [A, B] a loopback keeps [A],
// otherwise [A, B] stays. Unlike the other checks it returns S_OK for both outcomes; the answer is
// in *kept, which is not written on a failure.
HRESULT CheckWorkstationLoopback(TzASAPacketServer* server, const PathSegList& workstation, PathSegList* kept) {
  as_OutputLine("\nPath-splicing checking for loopback in path from the workstation to the controller");
  if (workstation.Count() <= 1) {
    *kept = workstation;
    as_OutputLine("\nPath-splicing there is no loopback in path from the workstation to the controller, there are "
                  "no bridges between the workstation and the controller");
    return S_OK;
  }
  PathSegList last;
  HRESULT result = last.Append(workstation.Last());
  if (result != S_OK) return result;
  // Time-outs are not reported here: a silent first read means no loopback and the path is kept
  // whole.
  result = CheckLoopback(server, workstation, last, false);
  if (FAILED(result)) return result;
  if (result == kSpliceNo) {
    *kept = workstation;
    as_OutputLine("\nPath-splicing there is no loopback in path from the workstation to the controller, the bridge "
                  "before the controller is not the controller");
  } else {
    *kept = SpliceWithoutLast(workstation);
    as_OutputLine("\nPath-splicing there is a loopback in path from the workstation to the controller, the bridge "
                  "before the controller is the controller");
  }
  return S_OK;
}

// Answers yes when the address in the last segment of the path differs from the one the node
// reports. It points the server at the node itself, so it does not depend on the path an earlier
// check left behind.
HRESULT CheckIpMismatch(TzASAPacketServer* server, WORD entryInstance, const PathSegList& toNode) {
  as_OutputLine("\nPath-splicing IP address mismatch check");
  HRESULT result = TzSetPathForSplicePath(server, &toNode, nullptr);
  if (result != S_OK) return result;
  WORD type = 0;
  result = ReadIncomingPortType(server, toNode, entryInstance, &type);
  if (result != S_OK) {
    as_OutputLineF("\nError determining if there is an IP address mismatch: 0x%08X", static_cast<unsigned>(result));
    return result;
  }
  // Addresses are compared only for an Ethernet entry port; with another port type, or no segment
  // to take an address from, there is no mismatch.
  if (type != kSpliceEthernetPortType || toNode.Empty()) return kSpliceNo;
  const auto link = toNode.Last().LinkAddress();
  DWORD inPath = 0;
  // A host name cannot be compared with a numeric address, so it counts as a mismatch without
  // asking the device.
  if (!IsDottedIpAddress(reinterpret_cast<const char*>(link.data()), link.size(), &inPath)) {
    as_OutputLine("\nPath-splicing target device IP address does not match path because hostname specified in path");
    return kSpliceYes;
  }
  as_OutputLine("\nPath-splicing read IP address");
  DWORD read = 0;
  bool known = false;
  result = ReadNodeIpAddress(server, entryInstance, &read, &known);
  if (FAILED(result)) {
    as_OutputLineF("\nError determining if there is an IP address mismatch: 0x%08X", static_cast<unsigned>(result));
    return result;
  }
  // A success code other than S_OK brings no address to compare and counts as no mismatch.
  if (result != S_OK) return kSpliceNo;
  if (!known) {
    as_OutputLine("\nPath-splicing target device IP address is unknown, taken as matching the path");
    return kSpliceNo;
  }
  if (read == inPath) {
    as_OutputLine("\nPath-splicing target device IP address matches IP address in path");
    return kSpliceNo;
  }
  as_OutputLine("\nPath-splicing target device IP address does not match IP address in path");
  return kSpliceYes;
}

// Decides in stages: differing ports settle it as no, then an address mismatch does, then equal
// ports settle it as yes. What is left are nodes whose port read ended in a CIP error, which are
// judged by their place in the path and by port numbers.
HRESULT CheckReflection(TzASAPacketServer* server, const PathSegList& toNode, const PathSegList& module,
                        bool atController) {
  const char* node = atController ? "the Controller" : "an intermediate node";
  as_OutputLineF("\nPath-splicing checking for Reflection at %s", node);
  WORD entryInstance = 0;
  const HRESULT port = CompareIncomingPort(server, toNode, module, &entryInstance);
  // A CIP error leaves the port question open and goes on to the later stages; a no or another
  // failure is final here.
  if (port != kSpliceYes && port != TzE_COMM_CIPERROR) {
    if (SUCCEEDED(port)) {
      as_OutputLineF("\nReflection does not exists at %s", node);
    } else {
      as_OutputLineF("\nError determining Reflection at %s: 0x%08X", node, static_cast<unsigned>(port));
    }
    return port;
  }
  const HRESULT mismatch = CheckIpMismatch(server, entryInstance, toNode);
  // Answering no makes SpliceLists concatenate the full paths, so the route still goes through
  // this node and is not shortened around it.
  if (mismatch == kSpliceYes) {
    as_OutputLine("\nPath-splicing has determined a NAT case exists, a spliced path that takes advantage of "
                  "reflection will be created");
    as_OutputLineF("\nReflection does not exists at %s", node);
    return kSpliceNo;
  }
  // A CIP error from the address check is treated like no mismatch, so a device that cannot answer
  // does not stop the splice.
  if (mismatch != kSpliceNo && mismatch != TzE_COMM_CIPERROR) return mismatch;
  if (port == kSpliceYes) {
    as_OutputLineF("\nPath-splicing reflection exists at %s: Incoming port matches outgoing port", node);
    return kSpliceYes;
  }
  // From here on port is TzE_COMM_CIPERROR, because the yes case has returned. An intermediate
  // node is taken as a reflection; the controller gets the port tests below.
  if (!atController) {
    as_OutputLineF("Reflection exists at %s because Port Object is not supported.", node);
    return kSpliceYes;
  }
  if (toNode.Empty() || module.Empty()) {
    as_OutputLine("\nReflection undetermined: Insufficient number of segments in path");
    return E_FAIL;
  }
  // The port by which the node before leaves for the controller stands in for the unreadable entry
  // port: 2 or 3 means a serial link, so no reflection.
  const WORD lastPort = toNode.Last().port;
  if (lastPort == kSpliceSerialPortA || lastPort == kSpliceSerialPortB) {
    as_OutputLineF("\nReflection does not exist at Controller: Incoming link is serial. Outgoing port of node before "
                   "controller == %u",
                   unsigned{lastPort});
    return kSpliceNo;
  }
  if (module.First().port == kSpliceSecondBackplanePort) {
    as_OutputLineF("\nReflection does not exist at Controller: Controller has two backplanes and Outgoing port == %u",
                   unsigned{lastPort});
    return kSpliceNo;
  }
  as_OutputLineF("\nReflection exists at Controller: Controller Outgoing port = %u", unsigned{lastPort});
  return kSpliceYes;
}

// Walks back from the controller, and each round either returns or takes one segment off both
// lists, so the loop ends when the shorter list runs out at the latest. With three workstation and
// two module segments and a loopback in each round, one workstation segment is left and becomes
// the result.
HRESULT SpliceLists(TzASAPacketServer* server, const PathSegList& workstation, const PathSegList& module, char* out,
                    size_t* length, BOOL* ioInWs2ac, bool reportTimeout) {
  PathSegList toNode, toModule = module;
  HRESULT result = CheckWorkstationLoopback(server, workstation, &toNode);
  if (result != S_OK) return result;
  bool atController = true;
  for (;;) {
    // Tested before toModule, so when both lists run out in the same round this branch returns and
    // *ioInWs2ac is not set.
    if (toNode.Empty()) return SegmentsToText(toModule, out, *length);
    // The whole module path has been retraced, so the module is a node on the workstation path and
    // what is left of toNode leads to it.
    if (toModule.Empty()) {
      if (ioInWs2ac != nullptr) *ioInWs2ac = TRUE;
      return SegmentsToText(toNode, out, *length);
    }
    const HRESULT reflection = CheckReflection(server, toNode, toModule, atController);
    if (FAILED(reflection)) return reflection;
    // The request leaves by another way than it came in, so both lists are needed in full.
    if (reflection == kSpliceNo) return ConcatenateSegments(toNode, toModule, out, *length);
    const HRESULT loopback = CheckLoopback(server, toNode, toModule, reportTimeout);
    if (FAILED(loopback)) return loopback;
    // The route turns back at this node but the nodes on either side differ, so the two lists are
    // joined here by SpliceSegments.
    if (loopback == kSpliceNo) return SpliceSegments(toNode, toModule, out, *length);
    // Both nodes are one device, so the hop to this node and the hop back cancel out. The next
    // round looks at the node before, which is no longer the controller.
    toNode.RemoveLast();
    toModule.RemoveFirst();
    atController = false;
  }
}
