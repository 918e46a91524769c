// Ordered lists of port segments and the conversions between them and path text. A list owns copies of its
// segments; lists that share segments in the splice simply hold equal copies.
#pragma once
#include <span>
#include <vector>

#include "messaging/PathSegment.h"
#include "messaging/PathText.h"

class PathSegList {
 public:
  size_t Count() const { return segments_.size(); }
  bool Empty() const { return segments_.empty(); }
  const TzPathSegment& operator[](size_t index) const { return segments_[index]; }
  const TzPathSegment& First() const { return segments_.front(); }
  const TzPathSegment& Last() const { return segments_.back(); }
  // E_OUTOFMEMORY when the list cannot grow.
  HRESULT Append(const TzPathSegment& segment);
  void RemoveFirst();
  void RemoveLast();

 private:
  std::vector<TzPathSegment> segments_;
};

// Appends the port segments of the path bytes. Answers 0; 1 when a segment that is not a port segment stops the
// decoding (the segments before it stay in the list); or the first decoding error (earlier segments stay).
HRESULT ParsePathSegments(std::span<const BYTE> pathBytes, PathSegList& list);

// Encodes the segments and writes them as path text into text[0 .. length). A list that needs more than the
// work area's 1,022 bytes, or text that needs more than `length`, is TzE_COMM_BUFFERTOOSMALL with length = the
// text length the path needs. E_INVALIDARG for no text or a length of 0.
HRESULT SegmentsToText(const PathSegList& list, char* text, size_t& length);
// The segments of `first` followed by those of `second`, as path text.
HRESULT ConcatenateSegments(const PathSegList& first, const PathSegList& second, char* text, size_t& length);
// `first` without its last segment, the pair merged (MergeSegmentPair), `second` from its second segment on.
// Both lists must hold a segment (else E_INVALIDARG).
HRESULT MergeSegments(const PathSegList& first, const PathSegList& second, char* text, size_t& length);
// MergeSegments when both lists hold segments, else the path text of the one that does (empty text for none).
HRESULT SpliceSegments(const PathSegList& first, const PathSegList& second, char* text, size_t& length);
// The port number of `last` with the link address of `first`.
void MergeSegmentPair(const TzPathSegment& last, const TzPathSegment& first, TzPathSegment& merged);
// Appends copies of `count` segments from `firstIndex` on; E_INVALIDARG when the source holds fewer.
HRESULT CopySegmentRange(const PathSegList& source, size_t firstIndex, size_t count, PathSegList& destination);
