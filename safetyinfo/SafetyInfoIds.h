// Resource ids of the safety module diagnostics panel.
#pragma once

namespace safetyinfo {

inline constexpr unsigned kPanelTemplate = 101;
inline constexpr int kInfoEdit = 7584;
inline constexpr int kVendorText = 7589;
inline constexpr int kProductTypeText = 7590;
inline constexpr int kProductCodeText = 7591;
inline constexpr int kResetModuleButton = 7592;
inline constexpr int kRefreshButton = 7593;
inline constexpr int kInfoIcon = 8452;
inline constexpr unsigned kPanelTitleText = 9031;

}  // namespace safetyinfo
