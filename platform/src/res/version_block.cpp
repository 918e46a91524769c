// Building and querying VS_VERSIONINFO blocks (the layout is described in kpl/res/version.h). Used by the
// platform and by kplrc.
#include <algorithm>
#include <cstring>

#include "kpl/res/version.h"
#include "res/bytes.h"

namespace kpl::res {
namespace {

// Builds version blocks and answers path queries on the finished bytes. BuildVersionBlock sets up
// a NodeSpec tree that WriteNode writes out recursively; QueryVersionValue makes no tree but
// descends with ReadNode, one path component at a time. A node is three words (total length, value
// length, type), then its key, value and children. The padding that WriteNode adds and the
// rounding in ReadNode must agree, or the reader looks for values and children in the wrong place.
constexpr uint16_t kBinary = 0;
constexpr uint16_t kText = 1;

// valueLength is kept apart from value because its unit depends on the type: the text "ab" has the
// length 3, with its terminator, but 6 bytes of value, while a binary value counts bytes.
struct NodeSpec {
  std::u16string key;
  uint16_t type = kText;
  std::vector<uint8_t> value;
  uint16_t valueLength = 0;
  std::vector<NodeSpec> children;
};

// The length is known only after the children are written, so a zero holds its place until the
// patch at the end. Padding before a child counts in the parent's length but not in the child's,
// and none follows the last child.
bool WriteNode(ByteWriter& w, const NodeSpec& node, std::string* error) {
  if (node.key.find(u'\0') != std::u16string::npos) return Refuse(error, "version key holds a NUL character", false);
  const size_t start = w.Size();
  w.U16(0);  // patched below
  w.U16(node.valueLength);
  w.U16(node.type);
  w.WideZ(node.key);
  w.Align(4);
  w.Bytes(node.value);
  for (const NodeSpec& child : node.children) {
    w.Align(4);
    if (!WriteNode(w, child, error)) return false;
  }
  const size_t length = w.Size() - start;
  if (length > 0xFFFF) return Refuse(error, "version node longer than 65535 bytes", false);
  w.PatchU16(start, static_cast<uint16_t>(length));
  return true;
}

NodeSpec TextValue(const std::u16string& key, const std::u16string& text) {
  // The cap keeps the cast from wrapping to a small number. A text that long is refused by
  // WriteNode anyway, as its node passes 65535 bytes.
  NodeSpec node{key, kText, {}, static_cast<uint16_t>(std::min<size_t>(text.size() + 1, 0xFFFF)), {}};
  ByteWriter w;
  w.WideZ(text);
  node.value = w.Take();
  return node;
}

// Offsets count from the start of the block, not of the node, so they stay usable on the way down.
// `end` leaves out the padding before the next sibling.
struct Node {
  size_t end = 0;
  uint16_t valueLength = 0;
  std::u16string key;
  size_t valueOffset = 0;
  size_t childrenOffset = 0;
};

// The node at `offset`, which must lie inside [offset, limit).
bool ReadNode(const uint8_t* block, size_t limit, size_t offset, Node* node) {
  ByteReader r(block, limit);
  if (!r.Seek(offset)) return false;
  const uint16_t length = r.U16();
  node->valueLength = r.U16();
  const uint16_t type = r.U16();
  // Failed() must be tested first: once three words were read, offset + 6 is within the limit and
  // the subtraction cannot wrap.
  if (r.Failed() || length < 6 || length > limit - offset || (type != kBinary && type != kText)) return false;
  node->end = offset + length;
  // A second reader that stops at the node's end keeps an unterminated key from running into the
  // next node.
  ByteReader inside(block, node->end);
  inside.Seek(offset + 6);
  if (!inside.WideZ(&node->key)) return false;
  const size_t valueBytes = type == kText ? size_t{node->valueLength} * 2 : node->valueLength;
  const size_t aligned = (inside.Offset() + 3) & ~size_t{3};
  // A node without a value may end right after its key: with the key ending at 38, the rounded
  // offset 40 lies past the end and is pulled back to 38.
  node->valueOffset = valueBytes == 0 ? std::min(aligned, node->end) : aligned;
  if (node->valueOffset > node->end || valueBytes > node->end - node->valueOffset) return false;
  // This may lie past `end` when there are no children; the search loop in QueryVersionValue then
  // does not run.
  node->childrenOffset = (node->valueOffset + valueBytes + 3) & ~size_t{3};
  return true;
}

bool SameKey(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace

std::vector<uint8_t> BuildVersionBlock(const VersionInfo& info, std::string* error) {
  NodeSpec root{u"VS_VERSION_INFO", kBinary, {}, sizeof(VS_FIXEDFILEINFO), {}};
  const DWORD* fixed = &info.fixed.dwSignature;
  ByteWriter fixedBytes;
  for (size_t i = 0; i < sizeof(VS_FIXEDFILEINFO) / sizeof(DWORD); ++i) fixedBytes.U32(fixed[i]);
  root.value = fixedBytes.Take();
  if (!info.stringTables.empty()) {
    NodeSpec stringFileInfo{u"StringFileInfo", kText, {}, 0, {}};
    for (const VersionStringTable& table : info.stringTables) {
      NodeSpec tableNode{table.key, kText, {}, 0, {}};
      for (const auto& [key, text] : table.values) {
        if (text.find(u'\0') != std::u16string::npos) return Refuse<std::vector<uint8_t>>(error, "version text holds a NUL character");
        tableNode.children.push_back(TextValue(key, text));
      }
      stringFileInfo.children.push_back(std::move(tableNode));
    }
    root.children.push_back(std::move(stringFileInfo));
  }
  if (!info.translations.empty()) {
    NodeSpec translation{u"Translation", kBinary, {}, static_cast<uint16_t>(info.translations.size() * 4), {}};
    ByteWriter pairs;
    for (uint32_t pair : info.translations) pairs.U32(pair);
    translation.value = pairs.Take();
    NodeSpec varFileInfo{u"VarFileInfo", kText, {}, 0, {std::move(translation)}};
    root.children.push_back(std::move(varFileInfo));
  }
  ByteWriter w;
  if (!WriteNode(w, root, error)) return {};
  return w.Take();
}

bool QueryVersionValue(const uint8_t* block, size_t size, std::u16string_view path, const uint8_t** value,
                       uint32_t* length) {
  if (block == nullptr) return false;
  Node node;
  if (!ReadNode(block, size, 0, &node)) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t stop = path.find(u'\\', start);
    if (stop == std::u16string_view::npos) stop = path.size();
    const std::u16string_view component = path.substr(start, stop - start);
    start = stop + 1;
    // Empty components are skipped, so "\" gives the root's own value, and leading or doubled
    // backslashes do no harm.
    if (component.empty()) continue;
    bool found = false;
    for (size_t at = node.childrenOffset; at < node.end && !found;) {
      Node child;
      // A broken child ends the whole query, as its length is needed to find the next sibling. A
      // valid length is at least 6, so the loop moves forward each time.
      if (!ReadNode(block, node.end, at, &child)) return false;
      if (SameKey(child.key, component)) {
        // The match becomes the node to search for the next component, and its `end` becomes the
        // new limit.
        node = std::move(child);
        found = true;
      } else {
        at = (child.end + 3) & ~size_t{3};
      }
    }
    if (!found) return false;
  }
  *value = block + node.valueOffset;
  *length = node.valueLength;
  return true;
}

}  // namespace kpl::res
