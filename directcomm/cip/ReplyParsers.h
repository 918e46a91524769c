// Reply parsers and fragment mergers. A CIP reply is the request's service with bit 7 set, a reserved byte,
// the general status (0 success, 6 partial transfer), the extended status size in words, the extended status
// words and the reply data (from 4 + 2 x size). Replies come from the network: every length and count taken
// from a reply is checked against the bytes actually there, and a reply that does not hold what it claims
// gives a status, never a read past its end.
#pragma once
#include <cstddef>

#include "cip/LibraryStatus.h"
#include "kpl/base/types.h"

struct CmRequestContext;

// Stores Get Attributes All reply data into the value structure; answers the number of attributes that stored
// nothing (0 also for a null structure or empty data). A size that differs from the data is traced.
WORD cm_ParseGetAttributesAll(WORD classId, WORD instance, void* values, size_t valuesSize, const BYTE* replyData,
                              size_t replyDataLength);
// Splits Get Attribute List reply data into its attributes and stores the values of those whose status is 0
// in list order. `list` is the request's list (count first; may be null). 0x226 when no attribute carried data.
WORD cm_ParseGetAttributeList(WORD classId, WORD instance, const WORD* list, void* values, size_t valuesSize,
                              const BYTE* replyData, size_t replyDataLength);

// Joins the context's received Get Attribute List reply to its assembled reply (the first becomes the
// assembled reply; later ones add their attributes and counts). The received general status becomes the
// context's last general status.
WORD cm_MergeAttributeListReply(const CmRequestContext* context);
// Joins one fragment of a class-specific read to the assembled reply; an error reply replaces what was
// assembled.
WORD cm_MergeReplyFragment(const CmRequestContext* context);
// Frees an assembled reply the library allocated and clears the context's pointer, length and ownership flag.
void cm_ReleaseAssembledReply(const CmRequestContext* context);

// Fills `list` (a count, then the numbers; `listRoom` words in all) with the attribute numbers of the class's
// Get Attributes All layout at the instance, or only the settable ones. Answers the count.
WORD cm_GetAttributeNumbers(WORD classId, WORD instance, WORD* list, size_t listRoom, BOOL settableOnly);
// The 32-bit memory address a class 114 read request carries in front of its 16-bit word count (the last
// field of the request); 0 for a request shorter than 10 bytes or of service 0x53.
void cm_GetReplyTrailer(const BYTE* request, size_t requestLength, DWORD* address);
