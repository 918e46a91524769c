// libFuzzer target: the bundle reader must refuse any malformed image cleanly; what it accepts must write back
// to an image that reads as the same resources, and every resource must survive the reader of its layout.
#include <cstdint>
#include <cstdlib>

#include "kpl/res/res.h"

namespace {

// Sends an entry to the reader for its type and drops the result. The bytes are arbitrary, so a
// refusal is a normal outcome here; what counts is that the reader returns at all.
void ReadAsItsType(const kpl::res::ResourceEntry& e) {
  if (!e.type.IsId()) {
    if (e.type.Text() == u"AVI") kpl::res::AviFrameCount(e.data, e.size);
    return;
  }
  switch (e.type.Id()) {
    case 2:
      // The last column of the top row, so the access lies at the edge of what the parser
      // accepted.
      if (auto dib = kpl::res::ParseDib(e.data, e.size)) dib->Pixel(dib->width - 1, 0);
      break;
    case 3:
      // The opposite corner from the bitmap case: first column, bottom row.
      if (auto icon = kpl::res::ParseIconImage(e.data, e.size)) icon->Transparent(0, icon->color.height - 1);
      break;
    case 4:
      kpl::res::ParseMenuTemplate(e.data, e.size);
      break;
    case 5:
      kpl::res::ParseDialogTemplate(e.data, e.size);
      break;
    case 6:
      // A string block has 16 entries, and a failure at one index does not stop the later ones
      // from being tried.
      for (unsigned i = 0; i < 16; ++i) kpl::res::StringFromBlock(e.data, e.size, i);
      break;
    case 14:
      kpl::res::ParseIconGroup(e.data, e.size);
      break;
    case 16: {
      const uint8_t* value = nullptr;
      uint32_t length = 0;
      for (const char16_t* path : {u"\\", u"\\StringFileInfo\\040904b0\\FileVersion", u"\\VarFileInfo\\Translation"})
        kpl::res::QueryVersionValue(e.data, e.size, path, &value, &length);
      break;
    }
    case 241:
      kpl::res::ParseToolBarTemplate(e.data, e.size);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto bundle = kpl::res::Bundle::FromImage(std::vector<uint8_t>(data, data + size), &error);
  if (!bundle) {
    if (error.empty()) abort();
    return 0;
  }
  kpl::res::BundleWriter writer;
  for (const auto& e : bundle->Entries()) {
    ReadAsItsType(e);
    // A false return means the reader accepted an entry that the writer cannot take, which breaks
    // the round trip.
    if (!writer.Add(e.type, e.name, e.language, std::vector<uint8_t>(e.data, e.data + e.size))) abort();
  }
  auto again = kpl::res::Bundle::FromImage(writer.Image(), &error);
  // The counts must agree before the loop, which uses one index for both lists.
  if (!again || again->Entries().size() != bundle->Entries().size()) abort();
  for (size_t i = 0; i < again->Entries().size(); ++i) {
    const auto& a = again->Entries()[i];
    const auto& b = bundle->Entries()[i];
    // The size test comes before std::equal because the comparison reads a.size bytes from b.data.
    if (!(a.type == b.type) || !(a.name == b.name) || a.language != b.language || a.size != b.size ||
        !std::equal(a.data, a.data + a.size, b.data))
      abort();
  }
  return 0;
}
