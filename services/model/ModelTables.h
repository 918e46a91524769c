// The fixed tables the drive model reads the host module's CIP key with: the drive language of a locale, the
// brand of a vendor id and the communication adapter that a product type stands for.
#pragma once
#include "kpl/win32.h"

namespace drive_model {

// The drive language code of a locale; 0 (English) for a locale the drives do not know.
int LanguageCodeFromLocale(LCID nLocale);

// The brand code of a CIP vendor id; 0 for a vendor without a brand of its own.
int BrandCodeFromVendorId(int nVendorId);

// The family and config code of the communication adapter of a product type. False, with both left as they
// are, for a product type whose adapter the model does not derive from it (113 among them).
bool CommAdapterFromProductType(int nProductType, int bUsesConnectedCommModule, int* pnFamilyCode,
                                int* pnConfigCode);

// Product codes of the multi-drive modules, which reach their network through a communication module in one of
// the drive's ports.
inline constexpr int kMultiDriveProductCodeA = 0x8C00;
inline constexpr int kMultiDriveProductCodeB = 0x8500;

}  // namespace drive_model
