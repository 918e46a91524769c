// The device picture's file names against C's printf, and the sizes our picture reader gives and the drawn
// size, against ImageMagick (`identify`, `convert -resize 'WxH>'`; skipped where it is not installed).
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DevicePicture.h"
#include "tarnwick_fixture.h"

namespace tarnwick_test {
namespace {

// ImageMagick's folder, found by `identify` ("" when missing); its `convert` is taken from the same folder.
std::string ImageMagickFolder() {
  // The shell prints the path of `identify` as one line, or nothing when it is missing; fgets then
  // returns null and the result is "".
  FILE* pipe = popen("command -v identify 2>/dev/null", "r");
  if (pipe == nullptr) return {};
  std::array<char, 512> line{};
  const bool found = std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr;
  pclose(pipe);
  if (!found) return {};
  // fgets keeps the line's newline, so the path is cut there before its folder is taken:
  // "/usr/bin/identify\n" gives "/usr/bin".
  return std::filesystem::path(std::string(line.data()).substr(0, std::string(line.data()).find('\n'))).parent_path();
}

// "W H" that a command prints, "" when it fails.
std::string SizeFrom(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {};
  std::array<char, 128> out{};
  const bool read = std::fgets(out.data(), static_cast<int>(out.size()), pipe) != nullptr;
  // pclose comes first in the condition, so the pipe is closed even when nothing was read; text
  // printed by a command that exits with an error is dropped.
  return pclose(pipe) == 0 && read ? std::string(out.data()) : std::string();
}

TEST(DevicePictureName, MatchesCPrintf) {
  struct Case {
    int brand, family, config;
  };
  // %02x sets a least width, not a limit: {1, 256, 4095} gives "01100fff.gif", while {15, 16, 17}
  // gives "0f1011.gif".
  const Case cases[] = {{1, 0x90, 3}, {1, 0x8f, 0}, {1, 0x90, 7}, {1, 0x20, 0}, {0, 0, 0},
                        {1, 256, 4095}, {300, 65535, 255}, {15, 16, 17}};
  for (const Case& c : cases) {
    std::array<char, 64> expected{};
    std::snprintf(expected.data(), expected.size(), "C:\\Images\\%02x%02x%02x.gif", c.brand, c.family, c.config);
    EXPECT_EQ(kpl::Utf8FromUtf16(drivepage::DevicePictureFile(u"C:\\Images", c.brand, c.family, c.config).GetString()),
              expected.data());
    std::snprintf(expected.data(), expected.size(), "C:\\Images\\%02xdefault.gif", c.brand);
    EXPECT_EQ(kpl::Utf8FromUtf16(drivepage::BrandDefaultPictureFile(u"C:\\Images", c.brand).GetString()), expected.data());
  }
  // A literal name, so that one expectation does not rest on the format string used above.
  EXPECT_EQ(drivepage::DevicePictureFile(u"C:\\Images", 1, 0x90, 3), u"C:\\Images\\019003.gif");
}

// A 24-bit BMP of the size, every pixel magenta, rows bottom up and padded to four bytes.
std::string BmpOf(int width, int height) {
  // Rows round up to a multiple of four: 3x2 has 9 bytes of pixels in a row of 12, so the file
  // takes 54 + 24 = 78 bytes.
  const int row = (width * 3 + 3) / 4 * 4, size = 54 + row * height;
  std::string file(static_cast<size_t>(size), '\0');
  // Writes the value's low bytes, least significant first, as BMP stores its numbers.
  auto put = [&](int at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file[static_cast<size_t>(at + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  file[0] = 'B';
  file[1] = 'M';
  // Header fields not set here keep the zeros the string was filled with, which for the
  // compression field means plain pixels.
  put(2, static_cast<uint32_t>(size), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) put(54 + y * row + x * 3, 0xFF00FF, 3);
  return file;
}

class DevicePictureSizeTest : public TarnwickTest {};

TEST_F(DevicePictureSizeTest, OurReaderAndTheDrawnSizeAgreeWithImageMagick) {
  const std::string tools = ImageMagickFolder();
  if (tools.empty()) GTEST_SKIP() << "ImageMagick's identify is not installed";
  // The same folder that CImage opens below as C:\Pictures; ImageMagick gets the host's path.
  const std::string folder = root_.path() + "/C/Pictures";
  std::filesystem::create_directories(folder);
  std::vector<std::string> files;
  for (const char* gif : {"011400.gif", "01default.gif"}) {
    std::filesystem::copy_file(std::string(kpl::test::binPath("TarnwickImages/")) + gif, folder + "/" + gif);
    files.push_back(gif);
  }
  // Each of these widths needs row padding (9 to 12, 51 to 52 and 3 to 4 bytes).
  for (const auto& [width, height] : {std::pair{3, 2}, std::pair{17, 5}, std::pair{1, 40}}) {
    const std::string name = "probe" + std::to_string(width) + "x" + std::to_string(height) + ".bmp";
    const std::string bmp = BmpOf(width, height);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // either reader opens it.
    std::ofstream(folder + "/" + name, std::ios::binary).write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
    files.push_back(name);
  }
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    CImage image;
    ASSERT_EQ(image.Load(kpl::Utf16FromUtf8("C:\\Pictures\\" + file).c_str()), S_OK);
    const std::string path = folder + "/" + file;
    // [0] picks the first frame; a GIF with several would otherwise print a size for each.
    EXPECT_EQ(SizeFrom(tools + "/identify -format '%w %h' '" + path + "[0]'"),
              std::to_string(image.GetWidth()) + " " + std::to_string(image.GetHeight()));
    // Drawn in boxes smaller and larger than the picture: ImageMagick's shrink-only resize, within one pixel.
    for (const auto& [boxWidth, boxHeight] : {std::pair{8, 8}, std::pair{2, 30}, std::pair{500, 1}, std::pair{500, 500}}) {
      SCOPED_TRACE(std::to_string(boxWidth) + "x" + std::to_string(boxHeight));
      // For example, 17x5 in an 8x8 box scales by 8/17 to about 8x2.4, while in 500x500 it stays
      // 17x5.
      const CSize drawn = drivepage::FitPictureSize(image.GetWidth(), image.GetHeight(), boxWidth, boxHeight);
      int theirWidth = 0, theirHeight = 0;
      // The single quotes keep the shell from taking > as a redirection, and info: prints the size
      // instead of writing a picture.
      const std::string theirs = SizeFrom(tools + "/convert '" + path + "[0]' -resize '" + std::to_string(boxWidth) + "x" +
                                          std::to_string(boxHeight) + ">' -format '%w %h' info:");
      // A failed convert leaves "", which sscanf cannot match, so the test stops here instead of
      // comparing with zeros.
      ASSERT_EQ(std::sscanf(theirs.c_str(), "%d %d", &theirWidth, &theirHeight), 2) << theirs;
      EXPECT_LE(std::abs(drawn.cx - theirWidth), 1) << theirs;
      EXPECT_LE(std::abs(drawn.cy - theirHeight), 1) << theirs;
    }
  }
}

}  // namespace
}  // namespace tarnwick_test
