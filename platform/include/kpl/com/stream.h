// Byte streams: ISequentialStream and IStream, and a read-only stream over a copy of a byte block. The memory
// stream answers Read, Seek and Stat; every other method answers E_NOTIMPL.
#pragma once
#include "kpl/base/types.h"
#include "kpl/com/unknown.h"

// Origins of IStream::Seek.
typedef enum tagSTREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 } STREAM_SEEK;

// What IStream::Stat reports (the subset a memory stream knows: the type and the size).
#define STGTY_STREAM 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
typedef struct tagSTATSTG {
  LPOLESTR pwcsName;  // always null here
  DWORD type;
  ULARGE_INTEGER cbSize;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

// A seek before the start of the stream.
#define STG_E_INVALIDFUNCTION KPL_HR(0x80030001)
#define STG_E_INVALIDPOINTER KPL_HR(0x80030009)
#define STG_E_ACCESSDENIED KPL_HR(0x80030005)

struct ISequentialStream;
KPL_DECLARE_UUID(ISequentialStream, "{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
struct ISequentialStream : IUnknown {
  // Reads up to `size` bytes at the current position and moves past them; S_OK, or S_FALSE when fewer bytes
  // than asked were left. `read` (may be null) receives the count.
  STDMETHOD(Read)(void* buffer, ULONG size, ULONG* read) PURE;
  STDMETHOD(Write)(const void* buffer, ULONG size, ULONG* written) PURE;
};

struct IStream;
KPL_DECLARE_UUID(IStream, "{0000000C-0000-0000-C000-000000000046}");
struct IStream : ISequentialStream {
  // Moves the position by `move` from the origin; `position` (may be null) receives the new one.
  STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) PURE;
  STDMETHOD(SetSize)(ULARGE_INTEGER size) PURE;
  STDMETHOD(CopyTo)(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) PURE;
  STDMETHOD(Commit)(DWORD flags) PURE;
  STDMETHOD(Revert)() PURE;
  STDMETHOD(LockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) PURE;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) PURE;
  STDMETHOD(Stat)(STATSTG* stat, DWORD flags) PURE;
  STDMETHOD(Clone)(IStream** stream) PURE;
};

inline constexpr IID IID_ISequentialStream = KPL_UUIDOF(ISequentialStream);
inline constexpr IID IID_IStream = KPL_UUIDOF(IStream);

extern "C" {
// A read-only stream over a copy of `size` bytes at `data` (null with size 0: an empty stream), positioned at
// its start, with one reference for the caller; null when memory runs out or `data` is null with a size.
KPL_API IStream* SHCreateMemStream(const BYTE* data, UINT size);
}
