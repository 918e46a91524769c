/*
 * Collects the class entries that static ObjectRegistration objects add at load time, and turns
 * them into the null-terminated map that the module reads. It also fills in the class script and
 * converts texts to and from BSTR.
 */
#include "server/ObjectBase.h"

#include <vector>

namespace drivedb {
namespace {

// The class script (registry resource 101) with the class id and description as replacements.
constexpr UINT kClassScript = 101;

// A local static is built on first use, so it exists whichever file's registration runs first.
std::vector<_ATL_OBJMAP_ENTRY>& Entries() {
  static std::vector<_ATL_OBJMAP_ENTRY> entries;
  return entries;
}

}  // namespace

ObjectRegistration::ObjectRegistration(const _ATL_OBJMAP_ENTRY& entry) { Entries().push_back(entry); }

_ATL_OBJMAP_ENTRY* ObjectMap() {
  static std::vector<_ATL_OBJMAP_ENTRY> map;
  // Copied once: an entry added after the first call does not reach the map.
  if (map.empty()) {
    map = Entries();
    map.push_back(_ATL_OBJMAP_ENTRY{nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr});
  }
  return map.data();
}

HRESULT UpdateClassRegistration(const CLSID& clsid, const char16_t* description, BOOL registering) {
  const std::u16string clsidText = kpl::text::GuidToText(clsid);
  _ATL_REGMAP_ENTRY replacements[] = {
      {u"CLSID", clsidText.c_str()}, {u"DESCRIPTION", description}, {nullptr, nullptr}};
  return _AtlModule.UpdateRegistryFromResource(kClassScript, registering, replacements);
}

BSTR NewBstr(std::u16string_view text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

std::u16string_view View(BSTR text) { return text == nullptr ? std::u16string_view() : kpl::com::BstrView(text); }

}  // namespace drivedb
