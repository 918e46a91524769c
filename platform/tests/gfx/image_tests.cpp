// Pictures: GIF and BMP headers, CImage loading, bitmaps from resources, image lists, and the draw journal
// that shows what a paint handler drew where.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "kpl/afx.h"
#include "kpl/gfx/imageheader.h"
#include "kpl/kpltest.h"

// Gives EXPECT_EQ a way to compare RECT, which as a plain structure has no equality of its own. It
// stands outside the anonymous namespace, beside RECT, so that lookup from inside the gtest
// templates finds it.
static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits of v with the low byte first, as both formats expect: 0x4001 becomes 01
// 40. The buffer grows when the field lies past its end, and the gap is filled with zeros, so a
// header can be built by naming only the fields that matter.
void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// The low half goes first, which keeps the whole value little-endian. A negative number arrives as
// its two's complement: -150 is 0xFFFFFF6A and is stored as 6A FF FF FF.
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Builds just the 13 bytes of signature and screen descriptor, with no image data after them. The
// flags set the depth: the top bit announces a colour table and the low three bits n give 2^(n+1)
// colours, so 0xF7 means 256 colours (8 bits) and 0x83 means 16 (4 bits).
Bytes Gif(const char* version, uint16_t width, uint16_t height, uint8_t flags = 0xF7) {
  // Copies exactly six characters and leaves out the terminator, so version must hold at least
  // six.
  Bytes b(version, version + 6);
  Put16(b, 6, width);
  Put16(b, 8, height);
  b.resize(13);
  b[10] = flags;
  return b;
}

// Builds a file header that is zero after "BM", followed by an information header and no pixels.
// headerSize is written as given and also picks the layout, so a size such as 20 yields a
// well-filled but unknown header instead of a short one.
Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t headerSize = 40) {
  Bytes b{'B', 'M'};
  b.resize(14);
  Put32(b, 14, headerSize);
  // The 12-byte core header keeps width and height in 16 bits, which moves the later fields
  // forward: the depth sits at 24 here and at 28 in the longer layout. The last write ends the
  // buffer at 26 = 14 + 12, so no resize is needed.
  if (headerSize == 12) {
    Put16(b, 18, static_cast<uint32_t>(width));
    Put16(b, 20, static_cast<uint32_t>(height));
    Put16(b, 22, 1);
    Put16(b, 24, bits);
  } else {
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    // Pads the remaining header fields with zeros, to 54 bytes for the usual 40-byte header, so
    // that the case is not refused as truncated.
    b.resize(14 + headerSize);
  }
  return b;
}

TEST(ImageHeader, ReadsTheSizeAndDepthOfGifAndBmpFilesAndRefusesAnythingElse) {
  using F = kpl::gfx::ImageHeader::Format;
  struct Case {
    const char* name;
    Bytes bytes;
    // When this is false, the format and the numbers after it are only fillers; the loop skips
    // them.
    bool ok;
    F format;
    int width, height, bits;
  } cases[] = {
      {"GIF87a", Gif("GIF87a", 120, 90, 0xF7), true, F::Gif, 120, 90, 8},
      {"GIF89a without colour table", Gif("GIF89a", 640, 480, 0x00), true, F::Gif, 640, 480, 8},
      {"GIF with a 16-colour table", Gif("GIF89a", 16, 16, 0x83), true, F::Gif, 16, 16, 4},
      {"BMP info header", Bmp(240, 180, 24), true, F::Bmp, 240, 180, 24},
      {"BMP top-down", Bmp(200, -150, 32), true, F::Bmp, 200, 150, 32},
      {"BMP core header", Bmp(64, 48, 8, 12), true, F::Bmp, 64, 48, 8},
      {"GIF of width 0", Gif("GIF89a", 0, 90), false, F::Gif, 0, 0, 0},
      {"BMP too large", Bmp(0x4001, 10, 24), false, F::Bmp, 0, 0, 0},
      {"BMP of depth 7", Bmp(10, 10, 7), false, F::Bmp, 0, 0, 0},
      {"BMP of an unknown header size", Bmp(10, 10, 24, 20), false, F::Bmp, 0, 0, 0},
      {"truncated GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}, false, F::Gif, 0, 0, 0},
      {"truncated BMP", Bytes{'B', 'M', 0, 0}, false, F::Bmp, 0, 0, 0},
      {"PNG", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0}, false, F::Gif, 0, 0, 0},
      {"nothing", Bytes{}, false, F::Gif, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    auto header = kpl::gfx::ReadImageHeader(c.bytes.data(), c.bytes.size(), &error);
    // Has to be an ASSERT: the lines below dereference header, and they may only run when its
    // presence matches the table. The reader's message is printed to explain an unexpected
    // refusal.
    ASSERT_EQ(header.has_value(), c.ok) << c.name << ": " << error;
    if (!c.ok) {
      // A refusal must come with a reason, the same rule that the fuzz target enforces for
      // arbitrary input.
      EXPECT_FALSE(error.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(header->format, c.format) << c.name;
    EXPECT_EQ(header->width, c.width) << c.name;
    EXPECT_EQ(header->height, c.height) << c.name;
    EXPECT_EQ(header->bitsPerPixel, c.bits) << c.name;
  }
}

// Gives each test its own file root, in which the folder C stands for the drive C:, and starts it
// with an empty draw journal. Journal and planned faults are reached through free functions and
// outlive a single test, hence the clearing.
class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::clearDrawJournal();
    kpl::test::faults().clear();
    std::filesystem::create_directories(root_.path() + "/C/Images");
  }
  // Drops a planned fault that was not used up, for instance because an ASSERT ended the test
  // early; otherwise it would hit a load in a later test.
  void TearDown() override { kpl::test::faults().clear(); }
  // Writes a file under C:\Images and answers its Windows path.
  std::u16string Write(const std::string& name, const Bytes& bytes) {
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the caller gets the path to load.
    std::ofstream(root_.path() + "/C/Images/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Widens the name character by character, which is right for ASCII names only.
    return u"C:\\Images\\" + std::u16string(name.begin(), name.end());
  }
  // As a member it exists before SetUp creates folders in it and lasts until after TearDown.
  kpl::test::ScopedFileRoot root_;
};

TEST_F(Pictures, CImageLoadsTheSizeOfGifAndBmpFilesAndKeepsItsPictureWhenALoadFails) {
  CImage image;
  EXPECT_TRUE(image.IsNull());
  const std::u16string gif = Write("019003.gif", Gif("GIF89a", 240, 180));
  ASSERT_EQ(image.Load(gif.c_str()), S_OK);
  EXPECT_FALSE(image.IsNull());
  EXPECT_EQ(image.GetWidth(), 240);
  EXPECT_EQ(image.GetHeight(), 180);
  EXPECT_EQ(image.Path(), gif);

  // Three different failures follow while the 240 x 180 picture is held: no such file, a signature
  // that is neither GIF nor BMP, and an injected error on a file that is valid.
  EXPECT_EQ(image.Load(u"C:\\Images\\missing.gif"), E_FAIL);
  EXPECT_EQ(image.Load(Write("photo.png", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}).c_str()), E_FAIL);
  // Applies to one call only, so the later load of the same status.bmp succeeds.
  kpl::test::faults().failNext("CImage::Load", 1, E_ACCESSDENIED);
  EXPECT_EQ(image.Load(Write("status.bmp", Bmp(32, 32, 24)).c_str()), E_ACCESSDENIED);
  EXPECT_EQ(image.GetWidth(), 240) << "a failed load keeps the picture held";

  ASSERT_EQ(image.Load(u"c:\\IMAGES\\STATUS.BMP"), S_OK) << "names are found without regard to case";
  EXPECT_EQ(image.GetWidth(), 32);
  image.Destroy();
  EXPECT_TRUE(image.IsNull());
  EXPECT_FALSE(image.Draw(GetDC(nullptr), 0, 0)) << "an empty picture draws nothing";
}

// A picture control as the device view paints it: the background, then the picture scaled down to fit the
// client area keeping its aspect ratio (first to the width, then to the height; never enlarged).
class PictureControl : public CWnd {
 public:
  CImage picture;
  // Draws in two steps that the journal test counts on: one fill of the whole client area, then at
  // most one picture.
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CBrush face(GetSysColor(COLOR_BTNFACE));
    dc.FillRect(&client, &face);
    if (picture.IsNull()) return;
    int width = picture.GetWidth(), height = picture.GetHeight();
    // 240 x 180 in a client area of 120 x 200 becomes 120 x 90. The height must be worked out
    // first, since the formula needs the width before it is overwritten.
    if (width > client.Width()) {
      height = MulDiv(height, client.Width(), width);
      width = client.Width();
    }
    // Works on the size left by the first step, not on the picture's own: 400 x 400 in 100 x 50 is
    // first 100 x 100 and then 50 x 50. As this step only shrinks the width, the result still fits
    // across.
    if (height > client.Height()) {
      width = MulDiv(width, client.Height(), height);
      height = client.Height();
    }
    // Mode and transparent colour are set before Draw because they are taken at the moment of
    // drawing; with the colour set, the copy is recorded as TransparentBlt.
    dc.SetStretchBltMode(HALFTONE);
    picture.SetTransparentColor(static_cast<LONG>(RGB(255, 0, 255)));
    picture.Draw(dc, CRect(0, 0, width, height));
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PictureControl, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(Pictures, ThePaintOfAScaledPictureIsInTheDrawJournalWithModeTransparentColourAndRectangles) {
  // The window class is registered once per process, on first entry. Registering the same name
  // again would fail, for example when the tests are repeated in one run.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"KplPictureTest";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  struct Case {
    int pictureWidth, pictureHeight, clientWidth, clientHeight;
    RECT drawn;
  } cases[] = {
      {240, 180, 120, 200, {0, 0, 120, 90}},   // wider than the control: to the width
      {100, 400, 200, 100, {0, 0, 25, 100}},   // higher: to the height
      {400, 400, 100, 50, {0, 0, 50, 50}},     // both, width first
      {60, 40, 200, 100, {0, 0, 60, 40}},      // smaller: never enlarged
  };
  for (const Case& c : cases) {
    PictureControl control;
    ASSERT_TRUE(control.CreateEx(0, u"KplPictureTest", u"", WS_POPUP | WS_VISIBLE, 10, 10, c.clientWidth,
                                 c.clientHeight, nullptr, nullptr));
    ASSERT_EQ(control.picture.Load(Write("pic.gif", Gif("GIF89a", static_cast<uint16_t>(c.pictureWidth),
                                                        static_cast<uint16_t>(c.pictureHeight)))
                                       .c_str()),
              S_OK);
    // Creating a visible window may already paint, so the journal is emptied after the set-up and
    // holds just the paint that is forced next.
    kpl::test::clearDrawJournal();
    // Invalidate marks the client area and UpdateWindow then delivers WM_PAINT before it returns,
    // so the journal can be read at once without a message loop.
    control.Invalidate();
    control.UpdateWindow();
    const auto journal = kpl::test::drawJournal();
    // Stops here if a record is missing, since both are indexed below.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].operation, "FillRect");
    EXPECT_EQ(journal[0].window, control.m_hWnd);
    EXPECT_EQ(journal[0].color, RGB(240, 240, 240));
    EXPECT_EQ(journal[0].dest, (RECT{0, 0, c.clientWidth, c.clientHeight}));
    EXPECT_EQ(journal[1].operation, "TransparentBlt") << kpl::test::describe(journal[1]);
    EXPECT_EQ(journal[1].dest, c.drawn) << kpl::test::describe(journal[1]);
    // The source stays the full picture in each case; the scaling shows only in the destination.
    EXPECT_EQ(journal[1].source, (RECT{0, 0, c.pictureWidth, c.pictureHeight}));
    EXPECT_EQ(journal[1].stretchMode, HALFTONE);
    EXPECT_EQ(journal[1].transparent, RGB(255, 0, 255));
    EXPECT_EQ(journal[1].picture, u"C:\\Images\\pic.gif");
    control.DestroyWindow();
  }
}

TEST_F(Pictures, PatternFillsTakeTheSelectedBrushAndUnscaledCopiesTheirOwnSize) {
  HDC dc = GetDC(nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(240, 240, 240));
  // The earlier brush is kept and selected back before the new one is deleted, so that the context
  // does not hold a brush while it is being destroyed.
  HGDIOBJ previous = SelectObject(dc, brush);
  EXPECT_TRUE(PatBlt(dc, 0, 0, 50, 40, PATCOPY));
  SelectObject(dc, previous);
  DeleteObject(brush);
  // Neither the rectangle nor the brush is valid here, the brush having just been deleted; the
  // call returns 0 and leaves no record.
  EXPECT_EQ(FillRect(dc, nullptr, brush), 0);
  // A system colour index plus one may stand in for a brush handle, here white for COLOR_WINDOW.
  // The temporary rectangle lives until the end of the statement, and 1,2 to 3,4 is logged as 2x2.
  EXPECT_EQ(FillRect(dc, std::make_unique<RECT>(RECT{1, 2, 3, 4}).get(), reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)), 1);
  CImage image;
  ASSERT_EQ(image.Load(Write("s.bmp", Bmp(300, 20, 24)).c_str()), S_OK);
  EXPECT_TRUE(image.BitBlt(dc, 0, 0, SRCCOPY));
  EXPECT_EQ(SetStretchBltMode(dc, 9), 0) << "an unknown mode is refused";
  ReleaseDC(nullptr, dc);
  EXPECT_FALSE(PatBlt(dc, 0, 0, 1, 1, PATCOPY)) << "a released context draws nothing";

  std::vector<std::string> lines;
  for (const auto& record : kpl::test::drawJournal()) lines.push_back(kpl::test::describe(record));
  // The list is compared whole, so it also proves that the refused FillRect and the PatBlt on the
  // released context were not recorded, and that the refused mode 9 left the mode at 1.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "PatBlt 0,0 50x40 mode=1 rop=0x00F00021 color=F0F0F0",
                       "FillRect 1,2 2x2 mode=1 color=FFFFFF",
                       "BitBlt 0,0 300x20 <- 0,0 300x20 \"C:\\Images\\s.bmp\" mode=1 rop=0x00CC0020",
                   }));
}

// A button face as the grid will draw it: a bitmap selected into a memory context through the class library,
// copied with a transparent colour, and drawn in a state; the previous bitmap comes back as a wrapper.
TEST(Bitmaps, TheClassLibraryContextSelectsCopiesAndDrawsBitmapsInTheirStates) {
  CBitmap face, other;
  ASSERT_TRUE(face.CreateBitmap(20, 16, 1, 24, nullptr));
  ASSERT_TRUE(other.CreateBitmap(8, 8, 1, 24, nullptr));
  CClientDC screen(nullptr);
  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
  memory.SelectObject(&face);
  EXPECT_EQ(memory.SelectObject(&other)->GetSafeHandle(), face.GetSafeHandle());
  EXPECT_EQ(memory.SelectObject(&face), CBitmap::FromHandle(other));  // one temporary wrapper per handle
  EXPECT_EQ(CBitmap::FromHandle(nullptr), nullptr);
  // A null bitmap is refused and face stays selected, which the 20x16 source of the TransparentBlt
  // record below confirms.
  EXPECT_EQ(memory.SelectObject(static_cast<CBitmap*>(nullptr)), nullptr);

  kpl::test::clearDrawJournal();
  EXPECT_TRUE(screen.TransparentBlt(2, 3, 40, 32, &memory, 0, 0, 20, 16, RGB(255, 0, 255)));
  CBrush mono(RGB(0, 0, 128));
  // A zero size means the bitmap's own, taken per dimension: 0 x 0 gives 20x16 for face, while 10
  // x 0 in the next call gives 10x8 for other.
  EXPECT_TRUE(screen.DrawState(CPoint(5, 6), CSize(0, 0), &face, DSS_DISABLED));
  EXPECT_TRUE(screen.DrawState(CPoint(5, 6), CSize(10, 0), static_cast<HBITMAP>(other), DSS_MONO, mono));
  // The two refused calls, a null bitmap and an icon type given a bitmap handle, must add nothing
  // to the three records expected below.
  EXPECT_FALSE(screen.DrawState(CPoint(0, 0), CSize(0, 0), static_cast<CBitmap*>(nullptr), DSS_NORMAL));
  EXPECT_FALSE(DrawStateW(screen, nullptr, nullptr, reinterpret_cast<LPARAM>(static_cast<HBITMAP>(face)), 0, 0, 0, 0, 0, DST_ICON));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  std::vector<std::string> lines;
  for (const auto& record : kpl::test::drawJournal()) lines.push_back(kpl::test::describe(record));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "TransparentBlt 2,3 40x32 <- 0,0 20x16 \"20x16\" mode=1 transparent=FF00FF",
                       "DrawState 5,6 20x16 \"20x16\" mode=1 state=0x0020",
                       "DrawState 5,6 10x8 \"8x8\" mode=1 color=000080 state=0x0080",
                   }));
}

TEST(Bitmaps, BitmapsFromResourcesKnowTheirSizeAndNameAndImageListsCutStripsIntoImages) {
  kpl::res::BundleWriter writer;
  ASSERT_TRUE(writer.Add(kpl::res::ResName(2), kpl::res::ResName(7003), 0, kpl::res::BuildSolidDib(16, 16, 0xFF0000)));
  ASSERT_TRUE(writer.Add(kpl::res::ResName(2), kpl::res::ResName(200), 0, kpl::res::BuildSolidDib(48, 15, 0x00FF00)));
  ASSERT_TRUE(writer.Add(kpl::res::ResName(2), kpl::res::ResName(u"IDB_ELIPSIS_PRESSED"), 0,
                         kpl::res::BuildSolidDib(12, 10, 0x0000FF)));
  HMODULE module = GetModuleHandleW(nullptr);
  // LoadBitmap searches the running module, so the bundle is attached there; it is detached at the
  // end so that later tests do not find these resources.
  kpl::test::attachBundle(module, kpl::res::Bundle::FromImage(writer.Image()));

  CBitmap single, strip, named, missing;
  ASSERT_TRUE(single.LoadBitmap(7003));
  ASSERT_TRUE(strip.LoadBitmap(200));
  ASSERT_TRUE(named.LoadBitmap(u"IDB_ELIPSIS_PRESSED"));
  EXPECT_FALSE(missing.LoadBitmap(7004));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  BITMAP info{};
  ASSERT_EQ(named.GetBitmap(&info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 12);
  EXPECT_EQ(info.bmHeight, 10);
  EXPECT_EQ(info.bmBitsPixel, 24);
  EXPECT_EQ(kpl::gfx::BitmapSource(named), u"\"IDB_ELIPSIS_PRESSED\"");

  CImageList list;
  ASSERT_TRUE(list.Create(16, 16, ILC_COLOR8 | ILC_MASK, 13, 0));
  EXPECT_FALSE(list.Create(16, 16, ILC_COLOR8, 1, 0)) << "a list is made once";
  EXPECT_EQ(list.Add(&single, RGB(255, 255, 255)), 0);
  // Add answers the index of the first new image. The strip is 48 pixels wide and is cut at the
  // list's width of 16 into three images, 1 to 3, so the next bitmap gets index 4.
  EXPECT_EQ(list.Add(&strip, RGB(255, 255, 255)), 1);
  EXPECT_EQ(list.Add(&single, static_cast<CBitmap*>(nullptr)), 4);
  // A bitmap that failed to load is refused with -1 and the count stays at 1 + 3 + 1 = 5.
  EXPECT_EQ(list.Add(&missing, RGB(255, 255, 255)), -1);
  EXPECT_EQ(list.GetImageCount(), 5);
  // Images cut from a strip carry their position after '#', while a bitmap that fills one image
  // keeps its plain name.
  EXPECT_EQ(kpl::ui::ImageListSources(list),
            (std::vector<std::u16string>{u"7003", u"200#0", u"200#1", u"200#2", u"7003"}));
  EXPECT_TRUE(list.Remove(1));
  EXPECT_EQ(list.GetImageCount(), 4);
  EXPECT_FALSE(list.Remove(9));
  EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR8, 1, 0), nullptr);
  kpl::test::detachBundle(module);
}

}  // namespace
