// The pages the host knows for a drive module, by the name drivehost gives them: each page's class and the
// extended info the host hands it (titles, expanded state, help topic): the drive page and the port configuration page.
#pragma once
#include <string>
#include <string_view>

#include "kpl/com.h"

namespace host::panels {

struct PageEntry {
  const char* name;  // "portconfig"
  CLSID clsid;
  const char16_t* title;
  const char16_t* bannerTitle;
  LONG helpId;
  const char16_t* helpFile;  // "\Folder\Name": below the program files folder, without language and extension
};

// The page of that name, or null.
const PageEntry* FindPage(std::string_view name);

// The extended info of the page in English (LCID 1033), expanded.
std::u16string ExtendedInfoXml(const PageEntry& page);

// The class of the safety module diagnostics panel.
inline constexpr CLSID kSafetyDiagnosticsPanelClass = kpl::com::GuidLiteral("{6EAAD3B2-01EF-43FF-A02A-63A841731DC1}");

}  // namespace host::panels
