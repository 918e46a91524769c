// Resource and control ids of the automatic device configuration settings dialog and the peripheral selection
// dialogs, and the ids of what they read from the drive model and the drive database.
#pragma once

namespace selection_ids {

// ---- the automatic device configuration settings dialog
inline constexpr unsigned kAdcSettingsTemplate = 9048;
inline constexpr unsigned kStrAdcEnableHeader = 32128;   // "Enable Automatic Device Configuration"
inline constexpr unsigned kStrAdcFailHeader = 32129;     // "Fail Drive Connection on Peripheral Error"
inline constexpr unsigned kStrAdcInstruction = 32130;
inline constexpr unsigned kAdcSettingsIcon = 9026;
inline constexpr int kCtrlAdcGrid = 221;
inline constexpr int kCtrlAdcPassword = 7570;
inline constexpr int kCtrlAdcPasswordLabel = 7597;
inline constexpr int kCtrlAdcPasswordNote = 7596;
inline constexpr int kCtrlAdcPasswordFrame = 7595;
inline constexpr int kCtrlAdcInstruction = 7599;
inline constexpr int kCtrlAdcIcon = 290;
inline constexpr int kAdcPasswordMaxLength = 32;
inline constexpr int kAdcPortCount = 15;

// ---- the peripheral selection dialogs
inline constexpr unsigned kSelectPeripheralTemplate = 9040;
inline constexpr unsigned kSelectPeripheralPortTemplate = 105;
inline constexpr unsigned kSelectPeripheralRevisionTemplate = 9004;
inline constexpr unsigned kSelectPortDeviceTemplate = 9000;
inline constexpr unsigned kStrConverterQuestion = 8143;
inline constexpr unsigned kStrConverterCaption = 8211;
inline constexpr int kCtrlPortCombo = 1001;
inline constexpr int kCtrlRevisionCombo = 7551;
inline constexpr int kCtrlDeviceTypeCombo = 5505;
inline constexpr int kCtrlDeviceRevisionCombo = 5503;
inline constexpr int kCtrlConverterButton = 7561;

// The converter's port, and the brand value the device chooser is asked with.
inline constexpr int kConverterPort = 6;
inline constexpr long kConverterBrandMask = 0x60000;
// Item data of a family-255 device type: its code plus this.
inline constexpr int kFamily255ItemOffset = 1000;
inline constexpr int kOptionFamily0Low = 0x100000;
inline constexpr int kOptionFamily0High = 0x200000;
inline constexpr int kOptionFamily255 = 0x400000;

// Device flags of the drive that say which peripheral interfaces it has.
inline constexpr long kDevFlagInterfaceBoth = 2008;
inline constexpr long kDevFlagInterfaceHigh = 2021;
inline constexpr long kDevFlagInterfaceLow = 2026;
// The device that carries a safety password: family 160, configuration 65.
inline constexpr long kSafetyPasswordFamily = 160;
inline constexpr long kSafetyPasswordConfig = 65;

}  // namespace selection_ids
