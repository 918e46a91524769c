// When two devices are of one type, as both comparison engines judge the drive and its communication module:
// the same family, and for the families 144 to 253 also the same configuration code, which is part of their type.
#pragma once

namespace correlation_records {

inline constexpr int kFirstConfigTypedFamily = 144;
inline constexpr int kLastConfigTypedFamily = 253;

// Whether a device of this family names its type by its configuration code as well.
constexpr bool ConfigCodeIsPartOfType(int familyCode) {
  return familyCode >= kFirstConfigTypedFamily && familyCode <= kLastConfigTypedFamily;
}

// Whether the drive found online is of another type than the project's, the drive's family deciding the rule.
constexpr bool IsOtherDriveType(int projectFamily, int projectConfig, int driveFamily, int driveConfig) {
  return projectFamily != driveFamily || (ConfigCodeIsPartOfType(driveFamily) && projectConfig != driveConfig);
}

}  // namespace correlation_records
