// Arbitrary texts as the drive database, a caller or the registry could hand them to the selection dialogs:
// list texts, port lists, library file names and typed passwords. Reading must never crash or read out of
// bounds; every item handed out must split as the dialogs split it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PeripheralSelectionTexts.h"
#include "common/Utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  std::vector<peripheral_selection::ListedItem> items;
  peripheral_selection::ListReadResult result = peripheral_selection::ReadRevisionItems(text, items);
  if (!result.bAccepted && !items.empty()) std::abort();
  for (const peripheral_selection::ListedItem& item : items) {
    peripheral_selection::RevisionNumbers revision;
    if (!peripheral_selection::SplitRevisionText(item.text, revision) || item.nNumber < 0) std::abort();
  }
  result = peripheral_selection::ReadConfigCodeItems(text, items);
  if (!result.bAccepted && !items.empty()) std::abort();
  for (const peripheral_selection::ListedItem& item : items)
    if (item.nNumber < 0 || item.nNumber > 999999 || item.text.size() > 32) std::abort();
  const CString asCString(text.c_str());
  std::vector<int> ports;
  if (CUtilities::ParseNumberList(asCString, NumberListLimits{15, 0, 14}, ports))
    for (int port : ports)
      if (port < 0 || port > 14) std::abort();
  double version = 0.0;
  peripheral_selection::ReadXmlLibraryVersion(peripheral_selection::FileNameOfPath(asCString), version);
  ULONG password = 0;
  peripheral_selection::ReadSafetyPassword(asCString, password);
  return 0;
}
