// Sizes and offsets of CIP requests and replies, and the transfer limits of one object data transfer.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

struct AsIOI;
struct CmRwData;

// 8 for a Multiple Service Packet request (service 0x0A, bit 0x40 ignored), else 4.
WORD as_GetReplyHeaderSize(const BYTE* request, size_t length);
// 2 + 2 x the byte after the service (the size in words of a request's path or of a reply's extended
// status); the service byte goes to `service` when given. 0 for a packet shorter than 2 bytes. The caller
// checks the offset against the packet's length.
size_t as_GetRequestDataOffset(BYTE* service, const BYTE* packet, size_t length);

// The largest element and byte counts one transfer may move, by the class of the object (the last class of
// its path) and for data tables by the element size of the data block: S_OK, or E_INVALIDARG without path or
// data block. The class found goes to `classId` when given.
HRESULT as_GetObjectTransferLimits(DWORD* elements, DWORD* bytes, WORD* classId, const AsIOI* objectPath,
                                   const CmRwData* data);
