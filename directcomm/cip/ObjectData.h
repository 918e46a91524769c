// Requests that read and write the data of controller objects through class-specific services (data tables,
// user templates, program and controller memory, change logs, files and others), built from a read/write data
// block into the request buffer of a request context. Each builder works on private copies of the path and
// the block, checks the block's items against the item rules, and, after a partial reply of the same transfer
// (last general status 6), builds the request that continues where that reply stopped. The assembled reply
// comes from the network: its header and the counts derived from it are checked before use, and a reply that
// does not fit the transfer gives 0x230.
#pragma once
#include <cstddef>

#include "cip/LibraryStatus.h"
#include "kpl/base/types.h"

struct AsIOI;
struct CmRwData;
struct CmRequestContext;

// The request was shortened to fit the request buffer: only part of the data goes out (the request is built).
inline constexpr WORD kCmPartialWrite = kCmBufferTooSmall;

// Reads (service 0x4C, or per class 0x53, 0x4B, 0x4F).
WORD cm_BuildRead(const AsIOI* path, const CmRwData* block, const CmRequestContext* context);
// Writes (0x4D, or per class 0x4E masked, 0x4B, 0x54).
WORD cm_BuildWrite(const AsIOI* path, const CmRwData* block, const CmRequestContext* context);
// Offset reads of classes 106, 794 (0x4F), 817 and 818 (0x60); any other class 0x203.
WORD cm_BuildOffsetRead(const AsIOI* path, const CmRwData* block, const CmRequestContext* context);
// Offset writes of classes 106 (0x50, masked 0x51), 794 (0x50), 817 and 818 (0x61); any other class 0x203.
WORD cm_BuildOffsetWrite(const AsIOI* path, const CmRwData* block, const CmRequestContext* context);
// The data table read: `length` elements from the element the path names (class 106 is set on a copy).
// `bytesPerElement` (0: none) overrides the element size of the table's type when continuing.
WORD cm_AifReadData(const AsIOI* path, WORD length, WORD bytesPerElement, const CmRequestContext* context);
