#include "model/DriveConfigurationLists.h"

namespace drive_model {
namespace {

const char* CallName(CodeListKind kind) {
  return kind == CodeListKind::kRatingCodes ? "GetRatingCodeList" : "GetConfigCodeList";
}

const char* CallName(RevisionListKind kind) {
  switch (kind) {
    case RevisionListKind::kRatingCoded: return "GetRevisionListRating";
    case RevisionListKind::kBehindCommModule: return "GetPeripheralRevisionList";
    case RevisionListKind::kPeripheralForHost: return "GetPeripheralRevisionListForHost";
    case RevisionListKind::kFamily: break;
  }
  return "GetRevisionList";
}

HRESULT Call(CDriveInterface& model, bool bBracketed, const auto& call) {
  return InLongCOMOperation(bBracketed ? &model : nullptr, call);
}

// The list the call answered, read; a failed call and a refused list are traced.
bool ReadAnswer(HRESULT hr, const ListTrace& trace, const auto& read) {
  if (FAILED(hr)) {
    TRACE_DUMP(1, trace.pszCallTag, trace.pszCallText, hr);
    return false;
  }
  ListRefusal refusal;
  if (read(refusal)) return true;
  if (refusal.kind == ListRefusal::kListTooLong)
    TRACE_DUMP(1, trace.pszRefusalTag, trace.pszLengthText, refusal.nLength);
  else
    TRACE_DUMP(1, trace.pszRefusalTag, "ERROR: %hs field of %d characters exceeds %d", refusal.pszField,
               refusal.nLength, refusal.nLimit);
  return false;
}

// The manager, or nullptr after tracing that there is none.
IQXDriveDBManager* Manager(CDriveInterface& model, const ListTrace& trace, const char* pszCall) {
  if (model.m_pIQXDriveDBManager == nullptr)
    TRACE_DUMP(1, trace.pszNoManagerTag, "ERROR: no drive database manager to call %hs", pszCall);
  return model.m_pIQXDriveDBManager;
}

}  // namespace

bool FetchCodeList(CDriveInterface& model, const CodeListQuery& query, const ListTrace& trace,
                   std::vector<int>& codes) {
  codes.clear();
  IQXDriveDBManager* manager = Manager(model, trace, CallName(query.kind));
  if (manager == nullptr) return false;
  CComBSTR list;
  const auto ask = [&](int nLanguage) {
    list.Empty();
    return Call(model, query.bBracketed, [&] {
      return query.kind == CodeListKind::kRatingCodes
                 ? manager->GetRatingCodeList(query.nBrand, nLanguage, query.nFamily, query.nConfig, 0, query.nMajor,
                                              query.nMinor, &list)
                 : manager->GetConfigCodeList(query.nBrand, nLanguage, query.nFamily, 0, query.nMajor, query.nMinor,
                                              &list);
    });
  };
  HRESULT hr = ask(query.nLanguage);
  // A device language without databases of its own has the English list.
  if (SUCCEEDED(hr) && query.bEnglishWhenEmpty && query.nLanguage != 0 && list.Length() == 0) hr = ask(0);
  std::u16string_view text = ListText(list);
  if (query.bLeadingCodeOnly) {
    const size_t end = text.find(u';');
    text = text.substr(0, end == std::u16string_view::npos ? 0 : end + 1);
  }
  return ReadAnswer(hr, trace, [&](ListRefusal& refusal) {
    return query.kind == CodeListKind::kRatingCodes ? ReadRatingCodeList(text, codes, refusal)
                                                    : ReadConfigCodeList(text, codes, refusal);
  });
}

bool FetchRevisionList(CDriveInterface& model, const RevisionListQuery& query, const ListTrace& trace,
                       std::vector<ListedRevision>& revisions) {
  revisions.clear();
  IQXDriveDBManager* manager = Manager(model, trace, CallName(query.kind));
  if (manager == nullptr) return false;
  CComBSTR list;
  const HRESULT hr = Call(model, query.bBracketed, [&] {
    switch (query.kind) {
      case RevisionListKind::kRatingCoded:
        return manager->GetRevisionListRating(query.nBrand, query.nLanguage, query.nFamily, query.nConfig, 0, &list);
      case RevisionListKind::kBehindCommModule:
        return manager->GetPeripheralRevisionList(query.nBrand, query.nLanguage, query.nFamily, query.nConfig, &list);
      case RevisionListKind::kPeripheralForHost: {
        CComBSTR hostKey(query.csHostDefinition.GetString());
        return manager->GetPeripheralRevisionListForHost(query.nBrand, query.nLanguage, query.nFamily, query.nConfig,
                                                         hostKey, &list);
      }
      case RevisionListKind::kFamily: break;
    }
    return manager->GetRevisionList(query.nBrand, query.nLanguage, query.nFamily, 0, &list);
  });
  return ReadAnswer(hr, trace,
                    [&](ListRefusal& refusal) { return ReadRevisionList(ListText(list), revisions, refusal); });
}

RevisionDevice ReadRevisionDevice(CDriveInterface& model, int nModuleType) {
  RevisionDevice device;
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
