/*
 * Collects port segments into lists and joins one or two lists into path text. The text functions
 * push segments in path order through a work area on the stack, which encodes them back to back
 * and then yields either the hexadecimal text or the length it would need. Splicing picks between
 * a merge at the seam and plain conversion, depending on which lists hold segments.
 */
#include "messaging/PathSegList.h"

#include <new>

#include "messaging/ResultCodes.h"

namespace {

// Encodes segments one after the other into the 1,022 data bytes of the work area. After an overflow it goes
// on measuring, so that the caller learns the length the whole path needs.
class PathWorkArea {
 public:
  void Add(const TzPathSegment& segment) {
    const size_t length = segment.EncodedLength();
    if (result_ == S_OK) {
      size_t room = kMaxPathBytes - used_;
      // Encode answers E_INVALIDARG for a room of 1 or less, so a full area is caught here and
      // reported as an overflow instead.
      HRESULT hr = room <= 1 ? TzE_COMM_BUFFERTOOSMALL : segment.Encode(bytes_ + used_, room);
      if (hr == S_OK) {
        used_ += room;
        needed_ += room;
        return;
      }
      // The first failure sticks: later segments are only measured, so a short one can't slip in
      // behind a gap.
      result_ = hr;
    }
    // The segment that failed counts too: with 1,000 bytes used and 30 more to add, needed_
    // becomes 1,030 and ToText asks for 3,090 characters.
    needed_ += length;
  }

  HRESULT ToText(char* text, size_t& length) const {
    if (result_ == TzE_COMM_BUFFERTOOSMALL) {
      length = PathTextLength(needed_);
      return result_;
    }
    // Any other encoding error leaves the caller's length as it was.
    if (result_ != S_OK) return result_;
    return PathBytesToText({bytes_, used_}, text, length);
  }

 private:
  BYTE bytes_[kMaxPathBytes] = {};
  size_t used_ = 0;
  size_t needed_ = 0;
  HRESULT result_ = S_OK;
};

void AddRange(PathWorkArea& area, const PathSegList& list, size_t first, size_t end) {
  for (size_t i = first; i < end; ++i) area.Add(list[i]);
}

}  // namespace

HRESULT PathSegList::Append(const TzPathSegment& segment) {
  try {
    segments_.push_back(segment);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void PathSegList::RemoveFirst() {
  if (!segments_.empty()) segments_.erase(segments_.begin());
}

void PathSegList::RemoveLast() {
  if (!segments_.empty()) segments_.pop_back();
}

HRESULT ParsePathSegments(std::span<const BYTE> pathBytes, PathSegList& list) {
  size_t offset = 0;
  while (offset < pathBytes.size()) {
    TzPathSegment segment;
    size_t room = pathBytes.size() - offset;
    HRESULT hr = segment.Decode(pathBytes.data() + offset, room);
    // Decode's answer of 1 is no failure to FAILED(), hence the comparison with S_OK.
    if (hr != S_OK) return hr;
    hr = list.Append(segment);
    if (FAILED(hr)) return hr;
    // Decode has turned room from the bytes left into the bytes taken.
    offset += room;
  }
  return S_OK;
}

HRESULT SegmentsToText(const PathSegList& list, char* text, size_t& length) {
  if (text == nullptr || length == 0) return E_INVALIDARG;
  PathWorkArea area;
  AddRange(area, list, 0, list.Count());
  return area.ToText(text, length);
}

HRESULT ConcatenateSegments(const PathSegList& first, const PathSegList& second, char* text, size_t& length) {
  if (text == nullptr || length == 0) return E_INVALIDARG;
  PathWorkArea area;
  AddRange(area, first, 0, first.Count());
  AddRange(area, second, 0, second.Count());
  return area.ToText(text, length);
}

HRESULT MergeSegments(const PathSegList& first, const PathSegList& second, char* text, size_t& length) {
  if (text == nullptr || length == 0 || first.Empty() || second.Empty()) return E_INVALIDARG;
  PathWorkArea area;
  // Count() - 1 can't wrap because empty lists were refused above. Lists of 3 and 2 segments give
  // 2 + 1 + 1 = 4.
  AddRange(area, first, 0, first.Count() - 1);
  TzPathSegment merged;
  MergeSegmentPair(first.Last(), second.First(), merged);
  area.Add(merged);
  AddRange(area, second, 1, second.Count());
  return area.ToText(text, length);
}

HRESULT SpliceSegments(const PathSegList& first, const PathSegList& second, char* text, size_t& length) {
  if (!first.Empty() && !second.Empty()) return MergeSegments(first, second, text, length);
  // With both lists empty this converts `second`, which gives an empty text and a length of 1.
  return SegmentsToText(first.Empty() ? second : first, text, length);
}

void MergeSegmentPair(const TzPathSegment& last, const TzPathSegment& first, TzPathSegment& merged) {
  // `merged` must not be the same object as `last`, whose port this copy would overwrite before it
  // is read.
  merged = first;
  merged.port = last.port;
}

HRESULT CopySegmentRange(const PathSegList& source, size_t firstIndex, size_t count, PathSegList& destination) {
  // Subtracting instead of adding keeps a huge count from overflowing. Of 5 segments, index 3
  // allows a count of 2, and index 5 only 0.
  if (firstIndex > source.Count() || count > source.Count() - firstIndex) return E_INVALIDARG;
  for (size_t i = firstIndex; i < firstIndex + count; ++i) {
    HRESULT hr = destination.Append(source[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
