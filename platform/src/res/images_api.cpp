// The pixels of bitmap and icon resources, for the bitmaps and icons the user interface makes of them.
#include "kpl/base/errors.h"
#include "kpl/res/resource.h"
#include "res/lookup.h"

namespace kpl::res {
namespace {

int Side(uint8_t stored) { return stored == 0 ? 256 : stored; }

// The image that best fits `side`: that size (the most colours first), else the smallest larger one, else the
// largest.
const IconDirEntry* BestFit(const std::vector<IconDirEntry>& entries, int side) {
  const IconDirEntry* best = nullptr;
  auto better = [side](const IconDirEntry& a, const IconDirEntry& b) {
    const int da = Side(a.width) - side, db = Side(b.width) - side;
    if ((da == 0) != (db == 0)) return da == 0;
    if (da == 0) return a.bitCount > b.bitCount;
    if ((da > 0) != (db > 0)) return da > 0;
    return da > 0 ? da < db : da > db;
  };
  for (const IconDirEntry& e : entries)
    if (best == nullptr || better(e, *best)) best = &e;
  return best;
}

}  // namespace

std::optional<DibView> LoadBitmapBits(HMODULE module, LPCWSTR name) {
  const auto resourceName = ResName::FromPointer(name);
  if (!resourceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  auto found = FindModuleResource(module, ResName(2), *resourceName);
  if (!found) return std::nullopt;
  auto dib = ParseDib(found->entry->data, found->entry->size);
  if (!dib) SetLastError(ERROR_INVALID_DATA);
  return dib;
}

std::optional<IconView> LoadIconBits(HMODULE module, LPCWSTR name, int side) {
  const auto resourceName = ResName::FromPointer(name);
  if (!resourceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  auto group = FindModuleResource(module, ResName(14), *resourceName);
  if (!group) return std::nullopt;
  auto entries = ParseIconGroup(group->entry->data, group->entry->size);
  const IconDirEntry* best = entries ? BestFit(*entries, side) : nullptr;
  auto image = best != nullptr && best->id != 0 ? FindBundleResource(group->bundle, ResName(3), ResName(best->id))
                                                : std::nullopt;
  auto icon = image ? ParseIconImage(image->entry->data, image->entry->size) : std::nullopt;
  if (!icon) SetLastError(ERROR_INVALID_DATA);
  return icon;
}

}  // namespace kpl::res
