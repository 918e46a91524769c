/*
 * Fetches one of several lists from the drive database manager as text and, for some lists, reads
 * it into entries. FetchDriveDbList is the core: it calls through AskInBracket, which wraps Ask in
 * the long-operation bracket of the request, and may ask a second time in English. The three typed
 * fetchers go through FetchAndRead, which hands the text to a reader only when the call succeeded.
 * The answer carries the call's result, the text and any refusal by the reader.
 */
#include "PVComponents/DriveDbListFetch.h"

#include "kpl/com/bstr.h"

namespace drive_model {
namespace {

HRESULT Ask(IQXDriveDBManager& manager, const DriveDbListRequest& request, LONG language, CComBSTR& list) {
  // The same string object serves the second request too, so the earlier text is freed before the
  // call writes a new pointer into it.
  list.Empty();
  switch (request.list) {
    case DriveDbList::kRatingRevisions:
      return manager.GetRevisionListRating(request.nBrand, language, request.nFamily, request.nConfig, 0, &list);
    case DriveDbList::kPeripheralRevisions:
      return manager.GetPeripheralRevisionList(request.nBrand, language, request.nFamily, request.nConfig, &list);
    case DriveDbList::kPeripheralRevisionsForHost: {
      // The key has to live until the call returns, hence the block around this case.
      CComBSTR hostKey(request.hostDefinition.c_str());
      return manager.GetPeripheralRevisionListForHost(request.nBrand, language, request.nFamily, request.nConfig,
                                                      hostKey, &list);
    }
    case DriveDbList::kConfigCodes:
      return manager.GetConfigCodeList(request.nBrand, language, request.nFamily, 0, request.nMajor, request.nMinor,
                                       &list);
    case DriveDbList::kRatingCodes:
      return manager.GetRatingCodeList(request.nBrand, language, request.nFamily, request.nConfig, 0, request.nMajor,
                                       request.nMinor, &list);
    // Plain revisions use the call after the switch, which also serves a value no case names.
    case DriveDbList::kRevisions: break;
  }
  return manager.GetRevisionList(request.nBrand, language, request.nFamily, 0, &list);
}

// The language is a parameter of its own so that the English request can reuse request unchanged.
HRESULT AskInBracket(IQXDriveDBManager& manager, const DriveDbListRequest& request, LONG language, CComBSTR& list) {
  return InLongCOMOperation(request.pBracket, [&] { return Ask(manager, request, language, list); });
}

// Fetches, then reads with `read` unless the call failed.
template <class Read>
bool FetchAndRead(IQXDriveDBManager* manager, const DriveDbListRequest& request, DriveDbListAnswer& answer,
                  Read read) {
  // The whole answer is replaced, so nothing from an earlier fetch remains in it.
  answer = FetchDriveDbList(manager, request);
  if (FAILED(answer.hr)) return false;
  return read(std::u16string_view(answer.text), answer.refusal);
}

}  // namespace

// Names the manager method that Ask calls for the same list; a new list needs a case in both
// switches.
const char* DriveDbListCallName(DriveDbList list) {
  switch (list) {
    case DriveDbList::kRatingRevisions: return "GetRevisionListRating";
    case DriveDbList::kPeripheralRevisions: return "GetPeripheralRevisionList";
    case DriveDbList::kPeripheralRevisionsForHost: return "GetPeripheralRevisionListForHost";
    case DriveDbList::kConfigCodes: return "GetConfigCodeList";
    case DriveDbList::kRatingCodes: return "GetRatingCodeList";
    case DriveDbList::kRevisions: break;
  }
  return "GetRevisionList";
}

DriveDbListAnswer FetchDriveDbList(IQXDriveDBManager* manager, const DriveDbListRequest& request) {
  DriveDbListAnswer answer;
  // Without a manager nothing is asked, and the answer keeps its initial values.
  if (manager == nullptr) return answer;
  CComBSTR list;
  answer.hr = AskInBracket(*manager, request, request.nLanguage, list);
  // A device language without databases of its own has the English list.
  if (SUCCEEDED(answer.hr) && request.bEnglishWhenEmpty && request.nLanguage != 0 && list.Length() == 0) {
    // Language 0 is the English one. A request in language 3 that succeeds with an empty list is
    // repeated with 0, and the second result replaces the first, even if it is a failure.
    answer.bAskedInEnglish = true;
    answer.hr = AskInBracket(*manager, request, 0, list);
  }
  // Text is copied only after success; a null string becomes an empty text.
  if (SUCCEEDED(answer.hr)) answer.text = std::u16string(kpl::com::BstrView(list.m_str));
  return answer;
}

bool FetchRevisionEntries(IQXDriveDBManager* manager, const DriveDbListRequest& request,
                          std::vector<ListedRevisionEntry>& entries, DriveDbListAnswer& answer) {
  // Cleared before the call, so a failed fetch does not leave entries of an earlier one behind.
  entries.clear();
  return FetchAndRead(manager, request, answer, [&](std::u16string_view text, ListRefusal& refusal) {
    return ReadRevisionEntries(text, entries, refusal);
  });
}

bool FetchConfigCodeEntries(IQXDriveDBManager* manager, const DriveDbListRequest& request,
                            std::vector<ListedConfigCode>& entries, DriveDbListAnswer& answer) {
  entries.clear();
  return FetchAndRead(manager, request, answer, [&](std::u16string_view text, ListRefusal& refusal) {
    return ReadConfigCodeEntries(text, entries, refusal);
  });
}

// False means either that the call failed, shown by answer.hr, or that the reader turned the text
// down, with answer.refusal passed to it for the details.
bool FetchRatingCodes(IQXDriveDBManager* manager, const DriveDbListRequest& request, std::vector<int>& codes,
                      DriveDbListAnswer& answer) {
  codes.clear();
  return FetchAndRead(manager, request, answer, [&](std::u16string_view text, ListRefusal& refusal) {
    return ReadRatingCodeList(text, codes, refusal);
  });
}

}  // namespace drive_model
