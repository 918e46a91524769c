// Resource bundles: the files that hold a module's resources (strings, dialog templates, menus, images, version
// information, registry scripts, type libraries), one per deliverable and language beside the deliverable, and
// the same image embedded in a deliverable for its language-neutral resources.
//
// Image layout, version 1 (all numbers little-endian):
//   header, 32 bytes:
//      0  magic "KPLBNDL" 0x1A          8  u16 format version (1)   10  u16 header size (32)
//     12  u32 image size                16  u32 entry count          20  u32 entry table offset
//     24  u32 name pool offset          28  u32 name pool size
//   entry table, 20 bytes per entry:
//      0  u32 type   4  u32 name        (bit 31 clear: a number 1..65535; set: the offset of a name in the pool)
//      8  u16 language  10  u16 reserved (0)  12  u32 data offset (a multiple of 4)  16  u32 data size
//   name pool: per name a u16 length in characters (1 or more) and that many UTF-16 characters (no NUL);
//   data: each resource's bytes, at a 4-byte boundary of the image.
// A bundle is refused as a whole when any field is out of range, any reference leaves the image or the pool,
// or two entries share type, name and language. Names compare ignoring ASCII letter case.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::res {

inline constexpr char kBundleMagic[8] = {'K', 'P', 'L', 'B', 'N', 'D', 'L', 0x1A};
inline constexpr uint16_t kBundleFormatVersion = 1;
inline constexpr size_t kBundleHeaderSize = 32;
inline constexpr size_t kBundleEntrySize = 20;
// Images larger than this are refused before they are read.
inline constexpr size_t kMaxBundleSize = 256u << 20;

// A resource type or name: a number 1..65535 or a non-empty text.
class KPL_API ResName {
 public:
  ResName() = default;  // no name: matches nothing
  explicit ResName(uint16_t id) : id_(id) {}
  explicit ResName(std::u16string text) : text_(std::move(text)) {}
  // The Windows convention of resource arguments: a value below 0x10000 is a number (MAKEINTRESOURCE), "#123"
  // is the number 123, any other text is a name. Nothing for null, 0, "#0", a "#" not followed by a number of
  // 1..65535, or an empty text.
  static std::optional<ResName> FromPointer(LPCWSTR value);

  bool IsValid() const { return id_ != 0 || !text_.empty(); }
  bool IsId() const { return text_.empty(); }
  uint16_t Id() const { return id_; }
  const std::u16string& Text() const { return text_; }
  // Numbers before names; numbers by value, names by their upper-case ASCII form.
  static int Compare(const ResName& a, const ResName& b);
  bool operator==(const ResName& other) const { return Compare(*this, other) == 0; }
  // "101" or "\"NAME\"", for messages.
  std::string Describe() const;

 private:
  uint16_t id_ = 0;
  std::u16string text_;
};

struct ResourceEntry {
  ResName type;
  ResName name;
  LANGID language = 0;
  const uint8_t* data = nullptr;  // inside the bundle's image, 4-byte aligned
  uint32_t size = 0;
};

class KPL_API Bundle : public std::enable_shared_from_this<Bundle> {
 public:
  // Reads an image (the bundle keeps it). Null, with the reason in `error`, when it is not a valid bundle.
  static std::shared_ptr<Bundle> FromImage(std::vector<uint8_t> image, std::string* error = nullptr);
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // Sorted by type, name and language.
  const std::vector<ResourceEntry>& Entries() const { return entries_; }
  const std::vector<uint8_t>& Image() const { return image_; }
  bool HasType(const ResName& type) const;
  // Every language of one resource, in ascending language order.
  std::vector<const ResourceEntry*> Languages(const ResName& type, const ResName& name) const;
  // The HRSRC of an entry: a handle id that stays the same for the life of the bundle.
  HRSRC HandleOf(const ResourceEntry& entry) const;

 private:
  Bundle() = default;
  std::vector<uint8_t> image_;
  std::vector<ResourceEntry> entries_;
  mutable std::mutex handleLock_;
  mutable std::vector<HANDLE> handles_;        // per entry, made on first use
  mutable std::vector<const void*> handleObjects_;  // the table object behind each handle
};

// Collects resources and writes a bundle image. The image does not depend on the order of Add calls.
class KPL_API BundleWriter {
 public:
  // False (nothing added) when the type or name is not valid or a resource of that type, name and language is
  // already there.
  bool Add(const ResName& type, const ResName& name, LANGID language, std::vector<uint8_t> data);
  bool Contains(const ResName& type, const ResName& name, LANGID language) const;
  size_t Count() const { return items_.size(); }
  std::vector<uint8_t> Image() const;

 private:
  struct Item {
    ResName type;
    ResName name;
    LANGID language;
    std::vector<uint8_t> data;
  };
  std::vector<Item> items_;
};

// The bundle in a file (POSIX path): null when the file cannot be read or is not a bundle (its first bytes are
// not the magic); a file with the magic that is malformed is null too, with the reason in `error`.
KPL_API std::shared_ptr<Bundle> ReadBundleFile(const std::string& posixPath, std::string* error);
// The module loader's hooks: the bundle of a file, or of an image embedded in a deliverable (copied).
KPL_API std::shared_ptr<Bundle> OpenBundleFile(const std::string& posixPath);
KPL_API std::shared_ptr<Bundle> OpenBundleMemory(const void* data, size_t size);
// The first valid bundle image found anywhere inside `bytes` (a deliverable's file), or null.
KPL_API std::shared_ptr<Bundle> FindEmbeddedBundle(const std::vector<uint8_t>& bytes);

}  // namespace kpl::res
