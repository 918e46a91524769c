// Resource ids of the port configuration page: its template, its controls and its texts.
#pragma once

namespace portconfig {

inline constexpr unsigned kPageTemplate = 9004;

inline constexpr int kIpAddressCtrl = 8504;
inline constexpr int kSubnetMaskCtrl = 8506;
inline constexpr int kGatewayCtrl = 8508;
inline constexpr int kSourceFirstRadio = 7578;
inline constexpr int kSourceSecondRadio = 7579;
inline constexpr int kSourceThirdRadio = 7580;
inline constexpr int kUsingNatCheck = 7571;
inline constexpr int kModuleAddressText = 7582;
inline constexpr int kMessageText = 7576;
inline constexpr int kMessageIcon = 266;
inline constexpr int kCommLossText = 7577;
inline constexpr int kStretchedFrame = 7581;

// The inputs that are enabled and disabled together.
inline constexpr int kInputs[] = {kIpAddressCtrl,   kSubnetMaskCtrl,    kGatewayCtrl,   kSourceFirstRadio,
                                  kSourceSecondRadio, kSourceThirdRadio, kUsingNatCheck};

inline constexpr unsigned kRevisionNotRecognizedText = 9000;  // major, minor
inline constexpr unsigned kNoAddressText = 9002;
inline constexpr unsigned kModuleAddressFormat = 9003;  // four octets
// A drive without port settings of its own, reached at the module address.
inline constexpr unsigned kNoPortSettingsText = 9014;
// A drive the controller reaches by no IP address (its address from the host).
inline constexpr unsigned kNoIpAddressFormat = 9016;
// A model without the drive's data that reports no error of its own.
inline constexpr unsigned kDataNotLoadedText = 9017;
// The controller's mode cannot be had: whether the drive may be edited is not known.
inline constexpr unsigned kControllerModeUnknownText = 9018;
// A refused change: its heading (field name, value), the field names, what the drive keeps (address, mask,
// gateway) and the reasons.
inline constexpr unsigned kNotStoredFormat = 9010;
inline constexpr unsigned kAddressName = 9011;
inline constexpr unsigned kMaskName = 9012;
inline constexpr unsigned kGatewayName = 9013;
inline constexpr unsigned kStoredFormat = 9015;
inline constexpr unsigned kNotHostFormat = 9020;           // field name, value
inline constexpr unsigned kNetworkAddressFormat = 9021;    // field name, value, mask
inline constexpr unsigned kBroadcastAddressFormat = 9022;  // field name, value, mask
inline constexpr unsigned kMaskNotContiguousFormat = 9023; // mask
inline constexpr unsigned kGatewayOutsideFormat = 9024;    // gateway, address, mask
inline constexpr unsigned kGatewayIsAddressFormat = 9025;  // gateway

// The comm-loss poll.
inline constexpr unsigned kCommLossTimer = 101;
inline constexpr unsigned kCommLossPeriodMs = 1000;
inline constexpr int kCommLossStatus = 0x10000;

}  // namespace portconfig
