// The 16-bit status codes of the request library's builders, parsers and mergers (0 is success). The
// packet server turns them into result codes (MapRequestStatus).
#pragma once
#include "kpl/base/types.h"

inline constexpr WORD kCmOk = 0;
inline constexpr WORD kCmAttributeEncodeFailed = 10;  // Set Attributes All: an attribute did not encode
inline constexpr WORD kCmNullArgument = 0xFE;
inline constexpr WORD kCmItemMissing = 0x201;       // a required item of the parameter block is absent
inline constexpr WORD kCmItemUnexpected = 0x202;    // an item is present that the request does not take
inline constexpr WORD kCmClassNotSupported = 0x203;
inline constexpr WORD kCmSetAllTooLarge = 0x216;    // Set Attributes All data does not fit the buffer
inline constexpr WORD kCmNoAttributeData = 0x226;   // a Get Attribute List reply held no attribute data
inline constexpr WORD kCmBufferTooSmall = 0x224;    // the required length is handed back
inline constexpr WORD kCmNoMemory = 0x227;          // out of memory, or the request path could not be used
// A reply whose lengths or counts do not fit the bytes it has; the assembled reply is dropped.
inline constexpr WORD kCmInvalidReply = 0x230;
inline constexpr WORD kCmMergeNoMemory = 0x301;     // a merger ran out of memory; the transfer must restart
inline constexpr WORD kCmRefused = 0xFFFF;
