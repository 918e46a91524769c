// Bundle images: what the writer writes reads back; any malformed or truncated image is refused as a whole.
#include <sys/stat.h>

#include "support.h"

namespace {

using kpl::res::Bundle;
using kpl::res::BundleWriter;
using kpl::res::ResName;
using restest::Bytes;

// Makes a textual name. ResName(7) with a number makes a numeric one, and the two kinds stay
// distinct even when they look alike.
ResName N(const char16_t* text) { return ResName(std::u16string(text)); }

// The five resources cover both kinds of type and name, two languages of one resource, and empty
// data. Lengths 3, 2 and 9 are not multiples of 4, so the writer has to pad. Tests that patch
// offsets depend on this exact set.
Bytes SampleImage() {
  BundleWriter w;
  w.Add(ResName(6), ResName(7), 0x0409, {1, 2, 3});
  w.Add(ResName(6), ResName(7), 0x040C, {4, 5});
  w.Add(N(u"REGISTRY"), ResName(101), 0, {'H', 'K', 'C', 'R'});
  w.Add(ResName(2), N(u"IDB_ELIPSIS_PRESSED"), 0, Bytes(9, 0xAB));
  w.Add(N(u"AVI"), N(u"Clip"), 0, {});
  return w.Image();
}

TEST(BundleImages, WhatIsWrittenReadsBack) {
  std::string error;
  auto bundle = Bundle::FromImage(SampleImage(), &error);
  ASSERT_NE(bundle, nullptr) << error;
  ASSERT_EQ(bundle->Entries().size(), 5u);
  // Each resource must start on a 4-byte boundary, whatever the length of the data before it.
  for (const auto& e : bundle->Entries()) EXPECT_EQ(reinterpret_cast<uintptr_t>(e.data) % 4, 0u);

  auto strings = bundle->Languages(ResName(6), ResName(7));
  // One type and name can have several entries, one for each language, and these come back with
  // 0x0409 ahead of 0x040C.
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings[0]->language, 0x0409);
  EXPECT_EQ(Bytes(strings[0]->data, strings[0]->data + strings[0]->size), (Bytes{1, 2, 3}));
  EXPECT_EQ(strings[1]->language, 0x040C);

  // Names compare ignoring letter case; numbers and names never match each other.
  auto bitmap = bundle->Languages(ResName(2), N(u"idb_elipsis_pressed"));
  ASSERT_EQ(bitmap.size(), 1u);
  EXPECT_EQ(bitmap[0]->size, 9u);
  EXPECT_EQ(bundle->Languages(N(u"registry"), ResName(101)).size(), 1u);
  // The text "2" is not the number 2, though the resource name itself matches.
  EXPECT_TRUE(bundle->Languages(N(u"2"), N(u"IDB_ELIPSIS_PRESSED")).empty());
  // Empty data still makes an entry: it is found and has size 0.
  EXPECT_EQ(bundle->Languages(N(u"AVI"), N(u"CLIP"))[0]->size, 0u);
  EXPECT_TRUE(bundle->HasType(N(u"Avi")));
  EXPECT_FALSE(bundle->HasType(ResName(5)));
}

TEST(BundleImages, ImageDoesNotDependOnTheOrderOfAdding) {
  BundleWriter a, b;
  a.Add(ResName(5), ResName(1), 0, {1});
  a.Add(N(u"X"), ResName(2), 0, {2});
  b.Add(N(u"X"), ResName(2), 0, {2});
  b.Add(ResName(5), ResName(1), 0, {1});
  // The images are compared before the further calls to a.Add, which would change what a holds.
  EXPECT_EQ(a.Image(), b.Image());
  EXPECT_FALSE(a.Add(N(u"x"), ResName(2), 0, {3}));  // the same resource, spelled in another case
  // A default ResName is neither number nor text and cannot name a type.
  EXPECT_FALSE(a.Add(ResName(), ResName(2), 0, {}));
  // The language is part of a resource's identity, so the same type and name are accepted once
  // more under 7.
  EXPECT_TRUE(a.Add(N(u"x"), ResName(2), 7, {3}));  // another language
}

// A pointer value may carry a small number directly, or text such as "#101" may spell one. Numbers
// run from 1 to 65535. Text that starts with "#" but is no such number gives no result, instead of
// being taken as a name.
TEST(ResourceNames, FollowTheResourceArgumentConvention) {
  struct Case {
    LPCWSTR value;
    std::optional<ResName> expected;
  };
  const Case cases[] = {
      {MAKEINTRESOURCEW(5), ResName(5)},     {u"#101", ResName(101)},         {u"#65535", ResName(0xFFFF)},
      {u"REGISTRY", N(u"REGISTRY")},         {u"#65536", std::nullopt},       {u"#0", std::nullopt},
      {u"#", std::nullopt},                  {u"#12a", std::nullopt},         {u"", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = ResName::FromPointer(c.value);
    // Both sides must agree on having a value before either is dereferenced below.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->IsId(), c.expected->IsId());
      EXPECT_EQ(*got, *c.expected);
    }
  }
}

// Each case damages a valid image and expects a refusal whose message contains the given words, so
// that an image refused for some other reason does not pass.
TEST(BundleImages, MalformedImagesAreRefusedWithAReason) {
  const Bytes good = SampleImage();
  // Takes the image by value, so good stays intact for the next case. Bytes go in low end first:
  // 0x464C457F becomes 7F 45 4C 46.
  auto patch32 = [](Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  auto patch16 = [](Bytes b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    return b;
  };
  const size_t entry0 = 32;  // the first entry: type 2, name "IDB_ELIPSIS_PRESSED" (numbers sort first)
  // Offsets into the name pool run up to poolSize - 1, so poolSize itself is the first one
  // outside. The high bit in that case marks the field as a name offset, not a number.
  const uint32_t poolSize = restest::U32At(good.data(), 28);
  // The extra byte leaves the size stored in the header one smaller than the real size.
  Bytes grown = good;
  grown.push_back(0);
  struct Case {
    const char* name;
    Bytes image;
    const char* reason;
  };
  // An entry takes 20 bytes: type at 0, name at 4, language at 8, a reserved field at 10, data
  // offset at 12 and data size at 16. The duplicate case therefore patches offsets 20, 24 and 28
  // from the first entry, giving the second entry the first one's type 2, name and language 0.
  const Case cases[] = {
      {"empty", {}, "shorter"},
      {"other magic", patch32(good, 0, 0x464C457F), "not a bundle"},
      {"format version 2", patch16(good, 8, 2), "version"},
      {"header size", patch16(good, 10, 40), "header size"},
      {"image size smaller", patch32(good, 12, static_cast<uint32_t>(good.size() - 1)), "image size"},
      {"bytes after the image", grown, "image size"},
      {"entry count too large", patch32(good, 16, 0x10000000), "entry table"},
      {"entry table unaligned", patch32(good, 20, 33), "entry table"},
      {"name pool past the end", patch32(good, 28, poolSize + 0x1000), "name pool"},
      {"number 0", patch32(good, entry0, 0), "out of range"},
      {"number above 65535", patch32(good, entry0, 0x10000), "out of range"},
      {"name offset outside the pool", patch32(good, entry0 + 4, 0x80000000u | poolSize), "name"},
      {"reserved field", patch16(good, entry0 + 10, 1), "reserved"},
      {"data unaligned", patch32(good, entry0 + 12, restest::U32At(good.data(), entry0 + 12) + 2), "aligned"},
      {"data past the end", patch32(good, entry0 + 16, 0xFFFFFFF0u), "data outside"},
      {"duplicate entry",
       patch16(patch32(patch32(good, entry0 + 20, 2), entry0 + 24, restest::U32At(good.data(), entry0 + 4)),
               entry0 + 28, 0),
       "same type"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Bundle::FromImage(c.image, &error), nullptr) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(BundleImages, NamesWithBadLengthsOrNulCharactersAreRefused) {
  BundleWriter w;
  // The single name "T" sits at the very start of the pool, which lets the test find its bytes.
  w.Add(N(u"T"), ResName(1), 0, {});
  const Bytes good = w.Image();
  const size_t pool = restest::U32At(good.data(), 24);
  Bytes zeroLength = good, longer = good, nul = good;
  // A name is stored as a 16-bit length and then its characters. The length is 1, so clearing its
  // low byte makes it 0.
  zeroLength[pool] = 0;
  // A length of 200 characters reaches beyond a pool that holds one.
  longer[pool] = 200;
  // The first character follows the two length bytes, and clearing the low byte of 'T' turns it
  // into a null.
  nul[pool + 2] = 0;
  std::string error;
  EXPECT_FALSE(Bundle::FromImage(zeroLength, &error));
  EXPECT_NE(error.find("empty"), std::string::npos);
  EXPECT_FALSE(Bundle::FromImage(longer, &error));
  EXPECT_NE(error.find("past the name pool"), std::string::npos);
  EXPECT_FALSE(Bundle::FromImage(nul, &error));
  EXPECT_NE(error.find("NUL"), std::string::npos);
}

TEST(BundleImages, EveryTruncationIsRefused) {
  const Bytes good = SampleImage();
  // Lengths run from 0 to one byte less than the full image, so cuts in the header, entry table,
  // names and data are all tried.
  for (size_t length = 0; length < good.size(); ++length)
    EXPECT_EQ(Bundle::FromImage(Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(length))), nullptr)
        << length;
}

TEST(BundleFiles, AreRecognisedByTheirMagic) {
  restest::TempDir dir;
  restest::WriteFile(dir / "good.dll", SampleImage());
  // The literal is split after \x7f because the E that follows is a hex digit and would become
  // part of the escape.
  restest::WriteFile(dir / "elf.dll", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(100, '\0'));
  Bytes broken = SampleImage();
  // The magic survives the cut, so the file counts as a bundle and must be refused with a more
  // exact reason.
  broken.resize(broken.size() - 1);
  restest::WriteFile(dir / "broken.dll", broken);

  std::string error;
  EXPECT_NE(kpl::res::ReadBundleFile(dir / "good.dll", &error), nullptr);
  EXPECT_EQ(kpl::res::ReadBundleFile(dir / "elf.dll", &error), nullptr);
  EXPECT_EQ(error, "not a bundle");
  EXPECT_EQ(kpl::res::ReadBundleFile(dir / "missing.dll", &error), nullptr);
  // A missing file gives the same answer as a foreign one, so the text "not a bundle" does not
  // tell them apart.
  EXPECT_EQ(error, "not a bundle");
  EXPECT_EQ(kpl::res::ReadBundleFile(dir / "broken.dll", &error), nullptr);
  EXPECT_NE(error, "not a bundle");
  // Neither a folder nor a pipe is read (a pipe would block the reader).
  ASSERT_EQ(mkfifo((dir / "pipe.dll").c_str(), 0600), 0);
  EXPECT_EQ(kpl::res::ReadBundleFile(dir / "pipe.dll", &error), nullptr);
  EXPECT_EQ(kpl::res::ReadBundleFile(dir.path(), &error), nullptr);

  // The loader's hook says why a file with the magic fails to load; other files are left to the loader.
  SetLastError(0);
  EXPECT_EQ(kpl::res::OpenBundleFile(dir / "elf.dll"), nullptr);
  // The last error stays as set above, because a file without the magic is not a failure of this
  // hook.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(kpl::res::OpenBundleFile(dir / "broken.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  EXPECT_NE(kpl::res::OpenBundleFile(dir / "good.dll"), nullptr);
}

TEST(BundleImages, MemoryImagesAreCopiedAndEmbeddedImagesAreFound) {
  Bytes image = SampleImage();
  auto bundle = kpl::res::OpenBundleMemory(image.data(), image.size());
  ASSERT_NE(bundle, nullptr);
  std::fill(image.begin(), image.end(), 0);  // the bundle keeps its own copy
  EXPECT_EQ(bundle->Languages(ResName(6), ResName(7)).size(), 2u);
  // A null pointer is refused even when the size claims 10 bytes.
  EXPECT_EQ(kpl::res::OpenBundleMemory(nullptr, 10), nullptr);

  // Inside a larger file: a stray magic without a valid image is skipped.
  Bytes file(100, 0x55);
  // The zeros after this magic cannot form a valid header, so the search has to go on past a
  // failed candidate.
  file.insert(file.end(), std::begin(kpl::res::kBundleMagic), std::end(kpl::res::kBundleMagic));
  file.insert(file.end(), 50, 0x00);
  const Bytes embedded = SampleImage();
  file.insert(file.end(), embedded.begin(), embedded.end());
  // The trailing bytes check that the image ends where its own header says, not at the end of the
  // file. Otherwise the comparison with embedded would fail.
  file.insert(file.end(), 7, 0x66);
  auto found = kpl::res::FindEmbeddedBundle(file);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Image(), embedded);
  // The file is cut at byte 300, inside the real image. Both places with the magic then fail, and
  // no partial bundle is returned.
  EXPECT_EQ(kpl::res::FindEmbeddedBundle(Bytes(file.begin(), file.begin() + 300)), nullptr);
}

}  // namespace
