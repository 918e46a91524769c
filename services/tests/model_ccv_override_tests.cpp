// The ccv.dat override file: each kind of line, the revision interval, the single reading per process, and
// where the file is looked for (never at the root of the drive or in the current folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ccv_test_support.h"
#include "model/CcvInfoOverride.h"

namespace {

using ccv_test::TraceCapture;

constexpr char16_t kLineError[] = u"ERROR reading line in ccv.dat";
// The two warning texts stop just before the values, so one constant matches whatever bounds a
// case prints after it.
constexpr char16_t kMinAboveMax[] = u"WARNING Line in ccv.dat has min >max: nMaxBrandCode ";
constexpr char16_t kOutsideByte[] = u"WARNING Line in ccv.dat has min or max outside of [0,255]: nMaxBrandCode ";
constexpr char16_t kOpenError[] = u"ERROR Failure to open ccv.dat";

// Fills the bounds in the order a line of the file gives them, a minimum before its maximum. A
// shorter list leaves the remaining members at their defaults: seven values ending in 3 set
// nMinMajorRev to 3 and do not touch nMaxMajorRev. Pass at most ten values, since the loop indexes
// members without checking.
CcvOverrideRange Range(std::vector<int> values) {
  CcvOverrideRange range;
  int* members[] = {&range.nMinBrandCode, &range.nMaxBrandCode, &range.nMinFamilyCode, &range.nMaxFamilyCode,
                    &range.nMinConfigCode, &range.nMaxConfigCode, &range.nMinMajorRev, &range.nMaxMajorRev,
                    &range.nMinMinorRev, &range.nMaxMinorRev};
  for (size_t i = 0; i < values.size(); ++i) *members[i] = values[i];
  return range;
}

class CcvOverrideFile : public ::testing::Test {
 protected:
  // Runs before the members below are destroyed, so the registry is replaced while the file root
  // and the trace still exist.
  void TearDown() override { kpl::test::useInMemoryRegistry(); }

  ccv_test::InMemoryRegistry registry_;
  kpl::test::ScopedFileRoot root_;
  // Has to be declared after root_: members are initialised in declaration order, and this one
  // needs the root's path.
  TraceCapture trace_{root_.path()};
};

// The three counts do not depend on accepted: a line with odd bounds is warned about and still
// kept, while a rejected line can also earn warnings.
struct LineCase {
  const char* line;
  bool accepted;
  CcvOverrideRange range;  // when accepted
  int lineErrors;
  int minAboveMax;
  int outsideByte;
};

// Takes WithParamInterface instead of TestWithParam because CcvOverrideFile already derives from
// ::testing::Test, and a second Test base would be ambiguous.
class CcvOverrideLine : public CcvOverrideFile, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CcvOverrideLine, IsAcceptedOrRejectedWithItsEntries) {
  const LineCase& c = GetParam();
  ccv_test::WriteCcvFile(root_.path(), c.line);
  CcvInfoOverride override;
  // The result is 1 even when the file's one line is rejected; a bad line shows up in the ranges
  // and the trace, not in the return value.
  EXPECT_EQ(override.readConfigFile(), 1);
  const std::vector<CcvOverrideRange> expected =
      c.accepted ? std::vector<CcvOverrideRange>{c.range} : std::vector<CcvOverrideRange>{};
  EXPECT_EQ(override.Ranges(), expected) << c.line;
  EXPECT_EQ(trace_.Count(kLineError), c.lineErrors) << trace_.Utf8();
  EXPECT_EQ(trace_.Count(kMinAboveMax), c.minAboveMax) << trace_.Utf8();
  EXPECT_EQ(trace_.Count(kOutsideByte), c.outsideByte) << trace_.Utf8();
}

// Empty fields are skipped, so 1;;1;;11;11;0;255 reads like the plain form. An apostrophe ends the
// line's data: a line that is all comment is dropped silently, whereas an empty line, or one cut
// to five fields, counts as an error. Six fields are enough. Each kind of bounds warning comes
// once per line: 9;-1 gives one for the minimum above the maximum and one for leaving the byte
// range.
INSTANTIATE_TEST_SUITE_P(
    Lines, CcvOverrideLine,
    ::testing::Values(
        LineCase{"1;1;11;11;0;255\n", true, Range({1, 1, 11, 11, 0, 255}), 0, 0, 0},
        LineCase{"1;1;11;11;3;3;2;4;0;255 ' only revisions two to four\n", true,
                 Range({1, 1, 11, 11, 3, 3, 2, 4, 0, 255}), 0, 0, 0},
        LineCase{"1;;1;;11;11;0;255\n", true, Range({1, 1, 11, 11, 0, 255}), 0, 0, 0},
        LineCase{";;;1;1;;;11;11;0;255;;\r\n", true, Range({1, 1, 11, 11, 0, 255}), 0, 0, 0},
        LineCase{"1;1;11;11;0;255;3\n", true, Range({1, 1, 11, 11, 0, 255, 3}), 0, 0, 0},
        // Fields a rejected line lacks keep their defaults, so its family bounds read 11 to 0.
        LineCase{"1;1;11\n", false, {}, 1, 1, 0},
        LineCase{"' anything\n", false, {}, 0, 0, 0},
        LineCase{"\n", false, {}, 1, 0, 0},
        LineCase{"1;1;11;11;0 ' the rest is a comment;255\n", false, {}, 1, 0, 0},
        LineCase{"5;3;11;11;0;255\n", true, Range({5, 3, 11, 11, 0, 255}), 0, 1, 0},
        LineCase{"1;1;11;11;0;300\n", true, Range({1, 1, 11, 11, 0, 300}), 0, 0, 1},
        LineCase{"1;1;11;11;9;-1\n", true, Range({1, 1, 11, 11, 9, -1}), 0, 1, 1},
        // A rejected line is still checked for its bounds (the required sixth field defaults to 255).
        LineCase{"7;2;-4\n", false, {}, 1, 1, 1}));

TEST_F(CcvOverrideFile, ReadsEveryLineInOrderAndALongLineInPieces) {
  // The first line runs 20 characters past the longest piece: its tail is read as a line of its own.
  std::string longLine = "1;1;11;11;0;255;";
  // Pads the 16-character start with blanks to exactly one piece, so the cut falls right before
  // the second range. The blanks after the sixth semicolon must leave the minimum major revision
  // at 0, which the first expected range spells out.
  longLine.append(kCcvLinePieceLength - longLine.size(), ' ');
  longLine += "2;2;12;12;0;255;5;6\n";
  ccv_test::WriteCcvFile(root_.path(), longLine + "' devices of the third brand\n3;3;13;13;0;255\n");
  CcvInfoOverride override;
  EXPECT_EQ(override.readConfigFile(), 1);
  EXPECT_EQ(override.Ranges(), (std::vector<CcvOverrideRange>{Range({1, 1, 11, 11, 0, 255, 0}),
                                                              Range({2, 2, 12, 12, 0, 255, 5, 6}),
                                                              Range({3, 3, 13, 13, 0, 255})}));
  EXPECT_EQ(trace_.Count(kLineError), 0) << trace_.Utf8();
}

TEST(CcvOverrideRangeTest, RevisionBoundsAreOneIntervalFromMinimumToMaximum) {
  // The revisions run from 1.5 to 3.2, so a minimum minor of 5 above a maximum minor of 2 is
  // legitimate here. The minor bounds count only at the end majors: 2.200 and 2.0 are inside,
  // while 1.4 and 3.3 fall just outside.
  const CcvOverrideRange range = Range({1, 1, 11, 11, 0, 255, 1, 3, 5, 2});
  struct Case {
    int major, minor;
    bool inside;
  } cases[] = {{2, 200, true}, {3, 5, false}, {1, 5, true}, {1, 4, false}, {3, 2, true}, {2, 0, true},
               {3, 3, false}, {0, 255, false}};
  for (const Case& c : cases)
    EXPECT_EQ(CcvInfoOverride::IsInRange(1, 11, 0, c.major, c.minor, range), c.inside) << c.major << "." << c.minor;
  // Brand, family and config code bounds are inclusive and each one counts.
  EXPECT_TRUE(CcvInfoOverride::IsInRange(1, 11, 255, 2, 0, range));
  // Each of these three calls moves one code just past its bound and keeps revision 2.0 inside, so
  // a false answer can come from that code alone.
  EXPECT_FALSE(CcvInfoOverride::IsInRange(2, 11, 0, 2, 0, range));
  EXPECT_FALSE(CcvInfoOverride::IsInRange(1, 10, 0, 2, 0, range));
  EXPECT_FALSE(CcvInfoOverride::IsInRange(1, 11, 256, 2, 0, range));
}

TEST_F(CcvOverrideFile, AnswersFromTheFirstMatchingRangeAndTracesTheAnswer) {
  ccv_test::WriteCcvFile(root_.path(), "1;1;11;11;0;255\n1;1;11;11;3;3;2;4;0;255\n");
  CcvInfoOverride override;
  // Configuration 200 at 255.255 fits the first line, which names no revisions, but not the
  // narrower second one. The trace writes the codes as eight hex digits, 200 as 000000C8.
  EXPECT_TRUE(override.OverrideCcv2x02Compliant(1, 11, 200, 255, 255));
  EXPECT_FALSE(override.OverrideCcv2x02Compliant(1, 12, 3, 2, 0));
  EXPECT_EQ(trace_.Count(u"Override following device == true : nBrandCode 00000001, nFamilyCode 0000000B, "
                         u"nConfigCode 000000C8, nMajorRev 000000FF, nMinorRev 000000FF"),
            1)
      << trace_.Utf8();
  EXPECT_EQ(trace_.Count(u"Override following device == false : nBrandCode 00000001, nFamilyCode 0000000C"), 1);
}

TEST_F(CcvOverrideFile, IsReadOnceSoALaterDeletedOrCreatedFileChangesNothing) {
  ccv_test::WriteCcvFile(root_.path(), "1;1;11;11;0;255\n");
  CcvInfoOverride found;
  EXPECT_TRUE(found.OverrideCcv2x02Compliant(1, 11, 0, 1, 0));
  // Without the file a second reading would fail, so the next true answer has to come from the
  // ranges already held.
  std::filesystem::remove(std::filesystem::path(root_.path()) / ccv_test::kGroupsFolderUnderRoot / "ccv.dat");
  EXPECT_TRUE(found.OverrideCcv2x02Compliant(1, 11, 0, 1, 0));
  EXPECT_EQ(trace_.Count(u"Reading CCV.dat override file"), 1);

  // A new object starts unread and finds the file gone. That failed attempt counts as its one
  // reading, so the file written afterwards is not picked up. The trace covers both objects, hence
  // two readings in total.
  CcvInfoOverride missing;
  EXPECT_FALSE(missing.OverrideCcv2x02Compliant(1, 11, 0, 1, 0));
  ccv_test::WriteCcvFile(root_.path(), "1;1;11;11;0;255\n");
  EXPECT_FALSE(missing.OverrideCcv2x02Compliant(1, 11, 0, 1, 0));
  EXPECT_EQ(trace_.Count(kOpenError), 1) << trace_.Utf8();
  EXPECT_EQ(trace_.Count(u"Reading CCV.dat override file"), 2);
}

TEST_F(CcvOverrideFile, WithoutTheRegistryKeyAnswersFalseWithoutAnError) {
  ccv_test::WriteRootFile(root_.path(), "C/ccv.dat", "1;1;11;11;0;255\n");
  CcvInfoOverride override;
  // Starts non-empty to show that the path is cleared even when the call returns 0.
  CString path(u"x");
  EXPECT_EQ(override.GetConfigFilePath(path), 0);
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_EQ(override.readConfigFile(), 0);
  EXPECT_FALSE(override.OverrideCcv2x02Compliant(1, 11, 0, 1, 0));
  EXPECT_EQ(trace_.Count(u"ERROR"), 0) << trace_.Utf8();
}

TEST_F(CcvOverrideFile, WithoutTheFileAnswersFalseWithOneErrorNamingThePath) {
  // Sets the folder in the registry but writes no file there, so the path is complete and only the
  // opening fails.
  ccv_test::SetPeripheralGroupsPath(ccv_test::kGroupsFolder);
  CcvInfoOverride override;
  EXPECT_FALSE(override.OverrideCcv2x02Compliant(1, 11, 0, 1, 0));
  // The repeated question must not try the file again, which would trace a second error.
  EXPECT_FALSE(override.OverrideCcv2x02Compliant(1, 11, 0, 1, 0));
  EXPECT_EQ(trace_.Count(u"ERROR Failure to open ccv.dat from: C:\\Groups\\ccv.dat"), 1) << trace_.Utf8();
  EXPECT_EQ(trace_.Count(u"ERROR"), 1);
}

// A folder value that is missing, empty or relative names no file: a ccv.dat at the root of the drive or in
// the current folder is never read. A folder named ccv.dat is no file either.
TEST_F(CcvOverrideFile, AFolderThatIsMissingEmptyOrRelativeNamesNoFile) {
  ccv_test::WriteRootFile(root_.path(), "C/ccv.dat", "1;1;11;11;0;255\n");
  ccv_test::WriteRootFile(root_.path(), "C/Groups/ccv.dat", "1;1;11;11;0;255\n");
  // With a directory of that name the folder value is acceptable but the open must fail, so the
  // error carries the full path instead of 01.
  std::filesystem::create_directories(std::filesystem::path(root_.path()) / "C" / "Folder" / "ccv.dat");
  HKEY key = nullptr;
  // Creates the key without a value. With the key present GetConfigFilePath returns 1, unlike the
  // missing key, which gives 0.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ccv_test::kDrivesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The case without a value has to come first, because the folder set by a later case stays in
  // the registry for the cases after it.
  struct Case {
    const char16_t* folder;  // null: no value
    const char16_t* error;
  } cases[] = {{nullptr, u"ERROR Failure to open ccv.dat 01"},
               {u"", u"ERROR Failure to open ccv.dat 01"},
               {u"Groups", u"ERROR Failure to open ccv.dat 01"},
               {u"\\Groups", u"ERROR Failure to open ccv.dat 01"},
               {u"C:\\Folder", u"ERROR Failure to open ccv.dat from: C:\\Folder\\ccv.dat"}};
  for (const Case& c : cases) {
    if (c.folder != nullptr) ccv_test::SetPeripheralGroupsPath(c.folder);
    CcvInfoOverride override;
    CString path;
    EXPECT_EQ(override.GetConfigFilePath(path), 1);
    EXPECT_FALSE(override.OverrideCcv2x02Compliant(1, 11, 0, 1, 0));
    // Four cases expect the same text, so a count of 1 holds only because the dump is restarted at
    // the end of each pass.
    EXPECT_EQ(trace_.Count(c.error), 1) << trace_.Utf8();
    EXPECT_EQ(override.Ranges().size(), 0u);
    CloseTraceLogFiles();  // the next case starts a new dump
  }
}

TEST(CcvOverrideSingleton, IsOneInstanceForTheProcessUnlessATestReplacesIt) {
  CcvInfoOverride& first = GetCcvInfoOverride();
  EXPECT_EQ(&GetCcvInfoOverride(), &first);
  {
    // The replacement lasts for this block; once scoped is destroyed, the accessor must return the
    // earlier object again, compared by address.
    ccv_test::ScopedOverride scoped;
    EXPECT_EQ(&GetCcvInfoOverride(), &scoped.get());
  }
  EXPECT_EQ(&GetCcvInfoOverride(), &first);
}

}  // namespace
