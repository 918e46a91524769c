// Path texts as keys, port-device paths, and the route texts of network hops.
#include <gtest/gtest.h>

#include "devicesim/PathKey.h"
#include "devicesim/Route.h"

namespace devicesim {
namespace {

TEST(PathKeyTest, EqualKeysForTheFormsOfOnePath) {
  // The key of the first form is the yardstick. The others vary the number of leading exclamation
  // marks, the letter case, and the blanks, tabs and line ends around the text.
  const std::string key = CanonicalPathKey("!!!CIPPATH!!!TCP-1!12 0c 31");
  for (const char* form : {"!!!CIPPATH!!!TCP-1!12 0c 31", "!!CIPPATH!!!TCP-1!12 0c 31", "  !!cippath!!!tcp-1!12 0C 31\t\r\n",
                           "!!!CipPath!!!Tcp-1!12 0c 31 "}) {
    EXPECT_EQ(CanonicalPathKey(form), key) << form;
  }
  // Pins the key's actual text, because the loop above only shows that the forms agree with each
  // other.
  EXPECT_EQ(key, "!!!cippath!!!tcp-1!12 0c 31");
  // The UTF-16 overload must give the same key as the narrow one, here with the short prefix and a
  // leading blank.
  EXPECT_EQ(CanonicalPathKey(u" !!CIPPATH!!!TCP-1!12 0c 31"), key);
}

TEST(PathKeyTest, DifferentPathsStayDifferent) {
  const struct {
    const char* a;
    const char* b;
  } cases[] = {
      {"!!!CIPPATH!!!TCP-1!01 05", "!!!CIPPATH!!!TCP-1!0105"},  // inner blanks are part of the path
      {"!!!CIPPATH!!!TCP-1!01", "!CIPPATH!!!TCP-1!01"},         // only the two prefixes are one
      {"!!!CIPPATH!!!TCP-1!01", "TCP-1!01"},
      {"sim:a", "sim:b"},
  };
  for (const auto& c : cases) EXPECT_NE(CanonicalPathKey(c.a), CanonicalPathKey(c.b)) << c.a << " / " << c.b;
  EXPECT_EQ(CanonicalPathKey(" \t "), "");
  // A text that is the short prefix and nothing else.
  EXPECT_EQ(CanonicalPathKey("!!CIPPATH!!!"), "!!!cippath!!!");
}

TEST(PathKeyTest, PortDevicePaths) {
  EXPECT_EQ(PortDevicePath("sim:a", 5), "sim:a#5");
  // The split is at the last '#', so "x#1#3" is port 3 of "x#1". Ports run from 1 to 14 and the
  // host may not be empty. "005" is refused although its value would be in range, while a blank
  // after the number is accepted.
  const struct {
    const char* path;
    bool split;
    const char* host;
    int port;
  } cases[] = {
      {"sim:a#5", true, "sim:a", 5},   {"sim:a#14 ", true, "sim:a", 14}, {"x#1#3", true, "x#1", 3},
      {"sim:a#0", false, "", 0},       {"sim:a#15", false, "", 0},       {"sim:a#", false, "", 0},
      {"#5", false, "", 0},            {"sim:a#5x", false, "", 0},       {"sim:a#-1", false, "", 0},
      {"sim:a#005", false, "", 0},     {"sim:a", false, "", 0},
  };
  for (const auto& c : cases) {
    const auto split = SplitPortDevicePath(c.path);
    // ASSERT ends the test here on a mismatch, so split is dereferenced below only when it holds a
    // value.
    ASSERT_EQ(split.has_value(), c.split) << c.path;
    if (!c.split) continue;
    EXPECT_EQ(split->hostPath, c.host) << c.path;
    EXPECT_EQ(split->port, c.port) << c.path;
  }
}

TEST(RouteTest, PortSegments) {
  const struct {
    int port;
    LinkKind kind;
    const char* address;
    const char* text;
  } cases[] = {
      {2, LinkKind::Enet, "192.168.1.20", "12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30"},
      {2, LinkKind::Enet, "10.0.0.1", "12 08 31 30 2e 30 2e 30 2e 31"},
      {3, LinkKind::Enet, "a", "13 01 61 00"},  // odd length: one pad byte
      {1, LinkKind::Node, "0", "01 00"},
      {14, LinkKind::Node, "255", "0e ff"},
      {0, LinkKind::Node, "1", ""},
      {15, LinkKind::Enet, "10.0.0.1", ""},
      {2, LinkKind::Enet, "", ""},
      {2, LinkKind::Node, "256", ""},
      {2, LinkKind::Node, "1x", ""},
      {2, LinkKind::Node, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PortSegmentText(c.port, c.kind, c.address), c.text) << c.port << " " << c.address;
  // Two head bytes, 255 characters and one pad byte make 258 bytes. Each takes two digits and a
  // separating blank, except that no blank follows the last: 258 * 3 - 1 = 773.
  EXPECT_EQ(PortSegmentText(2, LinkKind::Enet, std::string(255, 'h')).size(), (2 + 255 + 1) * 3 - 1);
  // A length of 256 no longer fits the one-byte length field.
  EXPECT_EQ(PortSegmentText(2, LinkKind::Enet, std::string(256, 'h')), "");
}

TEST(RouteTest, PathTexts) {
  EXPECT_EQ(CipPathText("TCP-1", "12 0c 31"), "!!!CIPPATH!!!TCP-1!12 0c 31");
  EXPECT_EQ(DirectCommPathText("TCP-1", "01 00"), "!TCP-1!!01 00");
}

}  // namespace
}  // namespace devicesim
