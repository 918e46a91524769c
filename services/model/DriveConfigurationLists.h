// How the configuration operations ask the drive database manager for its lists: the long COM operation
// bracket around the calls that may take long, the revision list of a tree's drive, and the trace of a refused
// list.
#pragma once
#include <string_view>

#include "PVComponents/TraceLog.h"
#include "PVComponents/DriveDbLists.h"
#include "model/DriveInterface.h"

namespace drive_model {

// Runs one call into the drive database server inside a long COM operation bracket.
template <class Call>
HRESULT InLongOperation(CLongCOMOperation& bracket, Call&& call) {
  bracket.Begin();
  const HRESULT hr = call();
  bracket.End();
  return hr;
}

inline std::u16string_view ListText(const CComBSTR& list) { return kpl::com::BstrView(list.m_str); }

// The device whose revisions a tree's revision checks and choices are about: the connected communication
// module's port for a module that reaches its network through one, else the drive at port 0, with its codes
// read through the identity operations.
struct RevisionDevice {
  int nPort = 0;
  int nBrand = 0;
  int nLanguage = 0;
  int nFamily = -1;
  int nConfig = 0;
};
RevisionDevice ReadRevisionDevice(CDriveInterface& model, int nModuleType);

// The device's revision list: the peripheral list for a module with a connected communication module, the
// rating list (bracketed) for a rating-coded device, else the family's list (bracketed). E_POINTER without a
// database manager.
HRESULT RequestRevisionList(CDriveInterface& model, const RevisionDevice& device, CComBSTR& list);

}  // namespace drive_model

// Traces why a list was refused: a list over the limit with the operation's own text (one %d, the length),
// an over-long field by its name.
#define TRACE_REFUSED_LIST(tag, refusal, lengthText)                                                   \
  do {                                                                                                 \
    if ((refusal).kind == drive_model::ListRefusal::kListTooLong)                                      \
      TRACE_DUMP(1, tag, lengthText, (refusal).nLength);                                               \
    else                                                                                               \
      TRACE_DUMP(1, tag, "ERROR: %hs field of %d characters exceeds %d", (refusal).pszField,           \
                 (refusal).nLength, (refusal).nLimit);                                                 \
  } while (0)
