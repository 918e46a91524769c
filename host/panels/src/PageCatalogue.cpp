/*
 * Holds a fixed table of property pages, looks them up by short name and builds the ExtendedInfo
 * XML that describes one.
 */
#include "panels/PageCatalogue.h"

namespace host::panels {
namespace {

// Titles and help paths go into the XML as they stand, so a new entry must avoid characters such
// as & and <.
const PageEntry kPages[] = {
    {"portconfig", kpl::com::GuidLiteral("{60BA0A58-B8AF-11D3-9495-0060B0F8E92E}"), u"Port Configuration",
     u"Port Configuration", 9004, u"\\Drives\\PortConfig"},
    {"drive", kpl::com::GuidLiteral("{60BA0A4A-B8AF-11D3-9495-0060B0F8E92E}"), u"Drive", u"Drive", 101,
     u"\\Drives\\Drive"},
};

}  // namespace

// The match is exact: "drive" is found, "Drive" gives nullptr. The pointer refers to the static
// table and must not be freed.
const PageEntry* FindPage(std::string_view name) {
  for (const PageEntry& page : kPages)
    if (name == page.name) return &page;
  return nullptr;
}

std::u16string ExtendedInfoXml(const PageEntry& page) {
  // The catalogue's own texts: nothing in them needs escaping.
  return std::u16string(u"<ExtendedInfo xmlns:pv=\"xsdPV\"><pv:PVPanelTitle><pv:Text LCID=\"1033\">") + page.title +
         u"</pv:Text></pv:PVPanelTitle><pv:PVBannerTitle><pv:Text LCID=\"1033\">" + page.bannerTitle +
         u"</pv:Text></pv:PVBannerTitle><pv:PVPanelState Expand=\"True\"/><pv:Help HelpID=\"" +
         kpl::Utf16FromUtf8(std::to_string(page.helpId)) + u"\" HelpFile=\"" + page.helpFile +
         u"\"/></ExtendedInfo>";
}

}  // namespace host::panels
