/*
 * Turns an operation's query into a request to the drive database manager, runs it and hands back
 * the parsed list or a traced failure. FetchCodeList and FetchRevisionList share one path: empty
 * the result, pick the list, insist on a manager, fetch, read, and pass the outcome through
 * Traced. ReadRevisionDevice and RevisionListOf prepare a revision fetch: the first finds which
 * device the tree's revisions concern, the second builds the query that fits it. Nothing is kept
 * between calls; the manager is taken from the model each time.
 */
#include "model/DriveConfigurationLists.h"

namespace drive_model {
namespace {

DriveDbList ListOf(CodeListKind kind) {
  return kind == CodeListKind::kRatingCodes ? DriveDbList::kRatingCodes : DriveDbList::kConfigCodes;
}

DriveDbList ListOf(RevisionListKind kind) {
  switch (kind) {
    case RevisionListKind::kRatingCoded: return DriveDbList::kRatingRevisions;
    case RevisionListKind::kBehindCommModule: return DriveDbList::kPeripheralRevisions;
    case RevisionListKind::kPeripheralForHost: return DriveDbList::kPeripheralRevisionsForHost;
    case RevisionListKind::kFamily: break;
  }
  // The family list, which also answers for a value outside the enum.
  return DriveDbList::kRevisions;
}

// Whether the list was had; a failed call and a refused list are traced.
bool Traced(bool bRead, const DriveDbListAnswer& answer, const ListTrace& trace) {
  if (bRead) return true;
  if (FAILED(answer.hr))
    TRACE_DUMP(1, trace.pszCallTag, trace.pszCallText, answer.hr);
  else if (answer.refusal.kind == ListRefusal::kListTooLong)
    TRACE_DUMP(1, trace.pszRefusalTag, trace.pszLengthText, answer.refusal.nLength);
  else
    TRACE_DUMP(1, trace.pszRefusalTag, "ERROR: %hs field of %d characters exceeds %d", answer.refusal.pszField,
               answer.refusal.nLength, answer.refusal.nLimit);
  return false;
}

// The manager, or nullptr after tracing that there is none.
IQXDriveDBManager* Manager(CDriveInterface& model, const ListTrace& trace, DriveDbList list) {
  if (model.m_pIQXDriveDBManager == nullptr)
    TRACE_DUMP(1, trace.pszNoManagerTag, "ERROR: no drive database manager to call %hs", DriveDbListCallName(list));
  return model.m_pIQXDriveDBManager;
}

}  // namespace

bool FetchCodeList(CDriveInterface& model, const CodeListQuery& query, const ListTrace& trace,
                   std::vector<int>& codes) {
  codes.clear();
  DriveDbListRequest request;
  request.list = ListOf(query.kind);
  IQXDriveDBManager* manager = Manager(model, trace, request.list);
  if (manager == nullptr) return false;
  request.nBrand = query.nBrand;
  request.nLanguage = query.nLanguage;
  request.nFamily = query.nFamily;
  request.nConfig = query.nConfig;
  request.nMajor = query.nMajor;
  request.nMinor = query.nMinor;
  // A null bracket asks for the call without a long COM operation around it.
  request.pBracket = query.bBracketed ? &model : nullptr;
  request.bEnglishWhenEmpty = query.bEnglishWhenEmpty;
  DriveDbListAnswer answer = FetchDriveDbList(manager, request);
  if (FAILED(answer.hr)) return Traced(false, answer, trace);
  std::u16string_view text = answer.text;
  if (query.bLeadingCodeOnly) {
    // The cut keeps the semicolon, so "33;66;99;" becomes "33;" and the reader sees one complete
    // entry. Text without any semicolon becomes empty and is not taken for a code.
    const size_t end = text.find(u';');
    text = text.substr(0, end == std::u16string_view::npos ? 0 : end + 1);
  }
  // The readers write their reason into answer.refusal, which is what Traced reports below.
  const bool bRead = query.kind == CodeListKind::kRatingCodes ? ReadRatingCodeList(text, codes, answer.refusal)
                                                              : ReadConfigCodeList(text, codes, answer.refusal);
  return Traced(bRead, answer, trace);
}

bool FetchRevisionList(CDriveInterface& model, const RevisionListQuery& query, const ListTrace& trace,
                       std::vector<ListedRevision>& revisions) {
  revisions.clear();
  DriveDbListRequest request;
  request.list = ListOf(query.kind);
  IQXDriveDBManager* manager = Manager(model, trace, request.list);
  if (manager == nullptr) return false;
  request.nBrand = query.nBrand;
  request.nLanguage = query.nLanguage;
  request.nFamily = query.nFamily;
  request.nConfig = query.nConfig;
  // The pointer comes from the query's own string, which the caller keeps alive for the whole
  // fetch.
  request.hostDefinition = query.csHostDefinition.GetString();
  request.pBracket = query.bBracketed ? &model : nullptr;
  std::vector<ListedRevisionEntry> entries;
  DriveDbListAnswer answer;
  // Traced takes the answer by reference, so it sees what the fetch in its first argument has
  // filled in.
  if (!Traced(FetchRevisionEntries(manager, request, entries, answer), answer, trace)) return false;
  for (const ListedRevisionEntry& entry : entries) revisions.push_back(entry.revision);
  return true;
}

RevisionDevice ReadRevisionDevice(CDriveInterface& model, int nModuleType) {
  RevisionDevice device;
  // The four codes below are all read for the port chosen here, so they describe one and the same
  // device.
  device.nPort = model.UsesConnectedCommModule() ? model.GetConnectedCommModulePort(nModuleType) : 0;
  device.nBrand = model.GetDeviceBrandCode(nModuleType, device.nPort);
  device.nLanguage = model.GetDeviceLanguageCode(nModuleType, device.nPort);
  device.nFamily = model.GetDeviceFamilyCode(nModuleType, device.nPort);
  device.nConfig = model.GetDeviceConfigCode(nModuleType, device.nPort);
  return device;
}

RevisionListQuery RevisionListOf(const CDriveInterface& model, const RevisionDevice& device) {
  RevisionListQuery query;
  query.nBrand = device.nBrand;
  query.nLanguage = device.nLanguage;
  query.nFamily = device.nFamily;
  query.nConfig = device.nConfig;
  // The communication module is tested first, so a rating-coded device behind one still gets the
  // peripheral list.
  if (model.UsesConnectedCommModule()) {
    query.kind = RevisionListKind::kBehindCommModule;
  } else {
    query.kind = CDriveInterface::IsRatingCodedDevice(device.nBrand, device.nLanguage, device.nFamily, device.nConfig)
                     ? RevisionListKind::kRatingCoded
                     : RevisionListKind::kFamily;
    query.bBracketed = true;
  }
  return query;
}

}  // namespace drive_model
