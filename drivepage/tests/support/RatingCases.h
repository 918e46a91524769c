// The ratings both engines' tests compare: a rating is its code and its options, and two codes (22 and 23) read the
// same in all four parts of their texts while 11 and 12 do not. One table for the drive's identity, one for a
// rating-coded device at a port, each run by the worker's and the comparison thread's tests.
#pragma once

namespace drivepage_test {

// The drive's own rating: the project's code and options, the drive's code, the network's ratingOptions attribute
// (empty: none, the database's for the rating) and the options the drive then reports.
struct IdentityRatingCase {
  const char* name;
  int projectCode, project;
  int driveCode;
  const char* drive;
  int driveOptions;
};
inline constexpr IdentityRatingCase kIdentityRatingCases[] = {
    {"both 0", 21, 0, 21, "", 0},
    {"both 3", 21, 3, 21, "ratingOptions='3'", 3},
    {"the drive's 1", 21, 0, 21, "ratingOptions='1'", 1},
    {"the project's 1", 21, 1, 21, "", 0},
    {"1 and 2", 21, 1, 21, "ratingOptions='2'", 2},
    {"codes 22 and 23 of equal options", 22, 1, 23, "", 1},
    {"codes 22 and 23 of other options", 22, 0, 23, "ratingOptions='2'", 2}};

// A rating-coded device at a port: the drive's code and options, the project's.
struct PortRatingCase {
  const char* name;
  int driveCode, driveOptions, projectCode, projectOptions;
};
inline constexpr PortRatingCase kPortRatingCases[] = {{"options 0 and 1", 21, 1, 21, 0},
                                                      {"options 1 and 2", 21, 1, 21, 2},
                                                      {"equal options, codes of equal texts", 23, 1, 22, 1},
                                                      {"codes and options of equal texts", 23, 1, 22, 0},
                                                      {"codes of other texts", 12, 0, 11, 0},
                                                      {"the same rating and options", 21, 2, 21, 2}};

}  // namespace drivepage_test
