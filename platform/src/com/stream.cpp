// The read-only memory stream: a private copy of the bytes and a position, for replies handed over as streams.
#include "kpl/com/stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "com/own_object.h"

namespace {

// Serves a fixed block of bytes through IStream. SHCreateMemStream copies the caller's data into
// the object, so the caller may free its buffer at once. Read and Seek share one position and take
// the lock around it, while the bytes are constant and need none. Calls that would change, copy or
// clone the stream answer E_NOTIMPL.
class MemoryStream final : public kpl::com::OwnObject<IStream, IStream, ISequentialStream> {
 public:
  explicit MemoryStream(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}

  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    if (read != nullptr) *read = 0;
    if (buffer == nullptr && size != 0) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    // A position past the end (a seek may put it there) reads nothing.
    const uint64_t left = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    // The minimum never exceeds `size`, so the cast loses nothing. With 10 bytes and position 8, a
    // read of 5 copies 2, moves to 10 and answers S_FALSE.
    const ULONG count = static_cast<ULONG>(std::min<uint64_t>(left, size));
    if (count != 0) std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += count;
    if (read != nullptr) *read = count;
    return count == size ? S_OK : S_FALSE;
  }

  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    std::lock_guard<std::mutex> guard(m_lock);
    int64_t base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(m_position); break;
      case STREAM_SEEK_END: base = static_cast<int64_t>(m_bytes.size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // The sum cannot overflow: base is at most the block's size.
    if (move.QuadPart < -base) return STG_E_INVALIDFUNCTION;
    // A negative move works through unsigned wrap-around: base 10 and move -3 give 7. A move to
    // before the start was refused above with the position unchanged.
    m_position = static_cast<uint64_t>(base) + static_cast<uint64_t>(move.QuadPart);
    if (position != nullptr) position->QuadPart = m_position;
    return S_OK;
  }

  // The name stays null whatever the flag asks for.
  STDMETHODIMP Stat(STATSTG* stat, DWORD) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = m_bytes.size();
    return S_OK;
  }

  STDMETHODIMP Write(const void*, ULONG, ULONG* written) override {
    if (written != nullptr) *written = 0;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream** stream) override {
    if (stream != nullptr) *stream = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::mutex m_lock;
  const std::vector<BYTE> m_bytes;
  // Guarded by m_lock; it may lie beyond the end of the bytes.
  uint64_t m_position = 0;
};

}  // namespace

extern "C" IStream* SHCreateMemStream(const BYTE* data, UINT size) {
  // Null data is accepted only with size 0, which gives an empty stream.
  if (data == nullptr && size != 0) return nullptr;
  std::vector<BYTE> bytes;
  if (size != 0) bytes.assign(data, data + size);
  return new (std::nothrow) MemoryStream(std::move(bytes));
}
