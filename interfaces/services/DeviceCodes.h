// The codes of the devices and module formats that several plug-ins test for: the safety card's identity (its
// product code included) and the two formats of a drive module that carries the card. One home for each, so that
// the plug-ins cannot disagree about them; the stand-ins keep their own copies, so that a test still sees a
// plug-in and a stand-in disagree.
#pragma once

namespace device_codes {

// The family of every device built into a drive.
inline constexpr int kBuiltInDeviceFamily = 160;

// The safety card, a peripheral of the drive: its family (that of the built-in devices) and configuration codes.
inline constexpr int kSafetyCardFamily = kBuiltInDeviceFamily;
inline constexpr int kSafetyCardConfig = 66;

// The product code the drive's child modules are keyed with for the card: its configuration code in the high
// byte, its family in the low one.
inline constexpr long kSafetyCardProductCode = kSafetyCardConfig * 256 + kSafetyCardFamily;

inline constexpr bool IsSafetyCard(long family, long config) {
  return family == kSafetyCardFamily && config == kSafetyCardConfig;
}

// The module formats (configuration ids) of a drive with the safety card: links and the card at a port of the
// drive, whose port the module keeps no configuration of; and the card alone, which exists only as extended
// properties of the module, with no drive model.
inline constexpr long kFormatLinksAndCard = 0x1000074;
inline constexpr long kFormatCardOnly = 0x1000075;

// Whether a module of that format keeps no configuration of its safety card's port: the model saves no scripts
// there, so that no upload can give the project the card's values.
inline constexpr bool FormatKeepsNothingOfTheCardPort(long format) { return format == kFormatLinksAndCard; }

}  // namespace device_codes
