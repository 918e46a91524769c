// Multiple Service Packets: many reads packed into one request to the Message Router (class 2, instance 1),
// and the merging of the replies of a multi-point read into one assembled reply, as if it had come in one
// piece. The request is the service 0x0A, the path 20 02 24 01, a 16-bit count, one 16-bit offset per
// embedded request counted from the count field, then the embedded requests; the reply carries its count,
// offsets and embedded replies the same way. Counts and offsets of replies come from the network: each is
// checked against the reply before use, and a reply whose table does not fit its bytes gives 0x230.
#pragma once
#include "cip/LibraryStatus.h"
#include "kpl/base/types.h"

struct AsIOI;
struct CmRequestContext;

// One read to pack.
struct CmServiceItem {
  const AsIOI* path;
  void* data;  // kinds 0 and 4: the CmRwData block; kind 1: the attribute list (a count, then the numbers)
  DWORD spare1;
  DWORD spare2;
  WORD kind;
};
inline constexpr WORD kCmServiceRead = 0;           // cm_BuildRead
inline constexpr WORD kCmServiceAttributeList = 1;  // cm_BuildGetAttributeList
inline constexpr WORD kCmServiceOffsetRead = 4;     // cm_BuildOffsetRead

inline constexpr WORD kCmPacketFull = 0x225;      // the packet holds what fits; the rest goes in the next one
inline constexpr WORD kCmOffsetOverflow = 0x206;  // last general status: the merged reply outgrew 16-bit offsets

// Builds into the context's request buffer (its capacity in the request length) as many items as fit,
// starting after the items the previous packet's reply answered when the last general status is 6 (an item
// whose embedded reply was partial is continued), and sets the request length. 0 when every remaining item
// is in the packet, 0x225 when the packet is full; a builder's failure status (and its required length);
// 0x224 with the required length when not even the first item fits; 0x227 without work memory.
WORD cm_BuildMultipleServicePacket(CmServiceItem* items, WORD itemCount, const CmRequestContext* context);

// Merges the received reply of a multi-point read into the context's assembled reply (the first reply is
// taken as it is, partial embedded replies of later ones complete the last assembled one). `services`
// receives the number of embedded replies assembled, `status` 6 or 0x11 when the last of them is unfinished
// (else 0); `tooLarge` counts embedded replies refused for size. Answers 0; 0x225 when an offset would pass
// 0xFFFE (last general status 0x206); the general status of a first reply that holds no embedded replies
// (8, 12, 15, or 0x22 for a reply of 4 bytes or less); 0x230 for a reply whose table does not fit; 0x301
// without memory.
WORD cm_BuildReadMultipleDataPoints(const CmRequestContext* context, WORD* services, WORD* status, WORD* tooLarge);
