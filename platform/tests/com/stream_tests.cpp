/*
 * Checks the read-only memory stream made by SHCreateMemStream: reading in pieces, seeking, the
 * interfaces it answers, and the calls it refuses. The streams are attached to a CComPtr, which
 * takes over the reference from creation and releases it at the end of the test. Reads and seeks
 * share one position inside the stream, so the order of calls within a test matters.
 */
#include <array>

#include "comtest.h"
#include "kpl/com/stream.h"

namespace {

// Wraps a plain number, since Seek takes its distance as a LARGE_INTEGER.
LARGE_INTEGER Offset(LONGLONG value) {
  LARGE_INTEGER offset{};
  offset.QuadPart = value;
  return offset;
}

TEST(MemoryStream, ReadsItsCopyInPiecesAndReportsTheShortEnd) {
  BYTE bytes[] = {1, 2, 3, 4, 5};
  CComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(bytes, sizeof(bytes)));
  ASSERT_NE(stream.p, nullptr);
  bytes[0] = 99;  // the stream holds its own copy

  std::array<BYTE, 8> out{};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(out.data(), 2, &read), S_OK);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  // Two of five bytes are gone: eight are asked for, three arrive, and the short read is S_FALSE
  // rather than an error.
  EXPECT_EQ(stream->Read(out.data(), 8, &read), S_FALSE);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(out[2], 5);
  EXPECT_EQ(stream->Read(out.data(), 8, &read), S_FALSE);
  EXPECT_EQ(read, 0u);
}

TEST(MemoryStream, SeeksFromEachOriginAndRefusesBeforeTheStart) {
  const BYTE bytes[] = {10, 20, 30, 40};
  CComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(bytes, sizeof(bytes)));
  ASSERT_NE(stream.p, nullptr);
  struct Case {
    LONGLONG move;
    DWORD origin;
    HRESULT hr;
    ULONGLONG position;
  };
  // The rows run on one stream, each starting where the row before ended. 2 + 1 = 3, and 4 - 1 = 3
  // from the end; 3 - 4 and 4 - 5 both give -1 and leave the position at 3, as does the unknown
  // origin 7. Going past the end, to 6, is allowed.
  const Case cases[] = {
      {2, STREAM_SEEK_SET, S_OK, 2},  {1, STREAM_SEEK_CUR, S_OK, 3}, {-1, STREAM_SEEK_END, S_OK, 3},
      {-4, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 3}, {-5, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 3},
      {0, 7, STG_E_INVALIDFUNCTION, 3}, {6, STREAM_SEEK_SET, S_OK, 6},
  };
  for (const Case& c : cases) {
    ULARGE_INTEGER position{};
    EXPECT_EQ(stream->Seek(Offset(c.move), c.origin, &position), c.hr) << c.move << " from " << c.origin;
    // Moving by 0 asks the stream for its real position, which also shows that a refused seek
    // changed nothing.
    EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position.QuadPart, c.position) << c.move << " from " << c.origin;
  }
  // Past the end nothing is read; back at the start everything is.
  BYTE out[4] = {};
  // Starts at 9 so that the 0 must have been written by Read.
  ULONG read = 9;
  EXPECT_EQ(stream->Read(out, 4, &read), S_FALSE);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->Read(out, 4, &read), S_OK);
  EXPECT_EQ(out[3], 40);
}

TEST(MemoryStream, AnswersItsInterfacesStatAndNothingElse) {
  CComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(nullptr, 0));
  ASSERT_NE(stream.p, nullptr);
  CComPtr<ISequentialStream> sequential;
  EXPECT_EQ(stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&sequential)), S_OK);
  CComPtr<IErrorInfo> none;
  EXPECT_EQ(stream->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  STATSTG stat{};
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 0u);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  // Starts non-zero: a refused write must still report 0 bytes.
  ULONG written = 5;
  const BYTE byte = 1;
  EXPECT_EQ(stream->Write(&byte, 1, &written), E_NOTIMPL);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(stream->SetSize(ULARGE_INTEGER{}), E_NOTIMPL);
  EXPECT_EQ(stream->Commit(0), E_NOTIMPL);
  EXPECT_EQ(stream->Revert(), E_NOTIMPL);
  // Starts non-NULL to show that the failing Clone clears its output.
  IStream* clone = stream;
  EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  // A size without data is refused, whereas NULL with size 0 gave an empty stream above.
  EXPECT_EQ(SHCreateMemStream(nullptr, 3), nullptr);
}

}  // namespace
