// Packet log displays of object-specific services whose data the generic reply display cannot read: the
// fragmentation header of block transfers, connection opening and closing, the reassembled Register
// Connection, transactions, memory blocks, controller log entries, tag mappings, the change log, metadata,
// registered terminals, driver and scan list replies and the controller's class object list. Each display
// takes the data it shows (either side may be absent), reads a field only when the data holds it, writes
// lines to the trace output and changes nothing; only the Register Connection display keeps state.
#pragma once
#include <cstddef>

#include "cip/InternalServiceCodes.h"
#include "kpl/base/types.h"

// The fragmentation header of a request ("Command") and of its reply ("Reply"); the reply of a service on
// the fragmented-write service list is not shown. `internalService` is the layer's service code.
void oa_DisplayBlockTransfer(WORD internalService, const BYTE* request, size_t requestLength, const BYTE* reply,
                             size_t replyLength);

// The field lists of the NEW Forward Open and the Forward Close request and reply data.
void oa_DisplayNewForwardOpen(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength);
void oa_DisplayForwardClose(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength);

// One packet of a Register Connection request; the user, computer and security server names once the
// transaction is complete. Packets are reassembled in a buffer of kRegisterConnectionBufferBytes.
inline constexpr size_t kRegisterConnectionBufferBytes = 2048;
inline constexpr size_t kRegisterConnectionTextCharacters = 512;
void oa_DisplayRegisterConnection(const BYTE* request, size_t length);

void oa_DisplayTransactionStart(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength);
void oa_DisplayGetMemoryBlockAddress(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength);

// Controller log requests.
void oa_DisplayAddControllerLogForce(const BYTE* request, size_t length);
void oa_DisplayCreateControllerLogEntry(const BYTE* request, size_t length);
void oa_DisplayCreateUnicodeControllerLogEntry(const BYTE* request, size_t length);

// Tag mapping requests (data-table references) and the mapping list reply, numbered from `firstEntry` + 1.
void oa_DisplayTagMapping(const BYTE* request, size_t length);
void oa_DisplayModifyTagMapping(const BYTE* request, size_t length);
void oa_DisplayGetTagMappingList(const BYTE* reply, size_t length, DWORD firstEntry);

// Change log (class 172) replies. Read, Expanded Read and Metadata Read: `internalService` chooses the
// entry size. Search and Expanded Search: the object revision of class 172 does.
void oa_DisplayChangeLogRead(WORD internalService, const BYTE* reply, size_t length);
void oa_DisplayChangeLogSearch(const BYTE* reply, size_t length);

// Metadata and registered terminals.
void oa_DisplayMetadataAddValues(const BYTE* reply, size_t length);
void oa_DisplayMetadataQueryValue(const BYTE* request, size_t length);
void oa_DisplayRecordHandle(const BYTE* reply, size_t length);
void oa_DisplayRegisteredTerminals(const BYTE* reply, size_t length);

// Other replies.
void oa_DisplayAddDriverConfigure(const BYTE* reply, size_t length);
void oa_DisplayAutoGenerateScanList(const BYTE* reply, size_t length);
void oa_DisplayClassObjectList(const BYTE* reply, size_t length);
// The Start reply of class 178: its LTIME since 1970 as "Start Time       " with the date.
void oa_DisplayStartTime(const BYTE* reply, size_t length);

