// How a drive's communication adapter takes its IP address, read and judged the same way by both comparison
// engines: its address assignment (the address selection of product types 142 and 152, the BOOTP switch of any
// other) and, for product types 142 and 143, the source of the address it uses. An adapter that takes its address
// from a BOOTP or DHCP server, or from its switches, is configured with another address than the project's by
// design; it agrees with the project when both name the same assignment and it uses the module's own address.
// `Model` is what the engine calls the drive model through: `IDriveModule`, or the worker with its repeated calls.
#pragma once
#include <optional>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "kpl/afx.h"
#include "services/DriveModuleCodes.h"

inline constexpr UINT kMsgAddrStatic = 185;
inline constexpr UINT kMsgAddrBootp = 186;
inline constexpr UINT kMsgAddrDhcp = 187;
inline constexpr UINT kMsgAddrSwitches = 292;

namespace address_assignment {

// Product types whose address source and selection read as the drive's own codes.
inline constexpr int kProductCodedSource1 = 142;
inline constexpr int kProductCodedSource2 = 143;
inline constexpr int kProductDhcpOrStatic = 152;
// `GetIPAddress` of the working tree with this type: the module's address as the host project holds it.
inline constexpr int kHostProjectAddress = 4;
// `GetAddressType`: an adapter addressed by a node number, or by an IP address.
inline constexpr int kAddressNode = 1, kAddressIP = 2;
// The `GetIPAddress` types of the configured IP address, subnet mask and gateway, and of the ones in use, in that
// order: the addresses both engines compare.
inline constexpr int kConfiguredAddress[] = {1, 2, 3};
inline constexpr int kAddressInUse[] = {5, 6, 7};

// Whether a comparison checks the address the drive's communication adapter is configured with: not for the
// embedded controller drive, which has no such adapter and is reached at the module's own address. Both engines
// ask it, so such a drive never gets an address verdict from one and none from the other.
inline bool ChecksConfiguredAddress(BOOL embeddedControllerDrive) { return embeddedControllerDrive == FALSE; }

// How an adapter takes its address, by code: the codes of the address source and selection of product type 142
// (and the source of 143) as the drive gives them; the other types' settings are read into the same codes. A code
// other than these is kept as the drive gives it, so that two different codes never read as one.
inline constexpr int kAssignedBySwitches = 0;
inline constexpr int kAssignedStatic = 1;
inline constexpr int kAssignedByBootp = 2;
inline constexpr int kAssignedByDhcp = 3;

// The text of codes 0 to 3; any other code has none (FALSE, `text` left as it was).
inline BOOL CodeText(int code, CString& text) {
  static constexpr UINT kTexts[] = {kMsgAddrSwitches, kMsgAddrStatic, kMsgAddrBootp, kMsgAddrDhcp};
  if (code < kAssignedBySwitches || code > kAssignedByDhcp) return FALSE;
  text = LoadResourceText(kTexts[code]);
  return TRUE;
}

// A code's text; a code without one is named by its number.
inline CString AssignmentText(int code) {
  CString text;
  if (!CodeText(code, text)) text.Format(u"%d", code);
  return text;
}

// What a comparison reads of how an adapter takes its address: the code, and its text.
struct Assignment {
  int code = kAssignedStatic;
  CString text;
};

template <class Model>
BOOL ReadProductType(Model* model, const WCHAR* tag, int& productType) {
  const HRESULT hr =
      model->GetModuleAttribute(drive_module::kModuleWhole, drive_module::kAttrModuleProductType, 0, &productType);
  if (FAILED(hr))
    TRACE_DUMP(1, tag, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(drive_module::kModuleWhole),
               static_cast<int>(drive_module::kAttrModuleProductType), static_cast<unsigned>(hr));
  return SUCCEEDED(hr) ? TRUE : FALSE;
}

// The tree's address assignment. FALSE (traced under `tag`) only when a call of the model fails.
template <class Model>
BOOL ReadAssignment(Model* model, int tree, const WCHAR* tag, Assignment& assignment) {
  int productType = 0;
  if (!ReadProductType(model, tag, productType)) return FALSE;
  if (productType == kProductCodedSource1 || productType == kProductDhcpOrStatic) {
    int selection = 0, status = 0;
    const HRESULT hr = model->GetNetAddrSel(tree, &selection, &status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, tag, "ERROR: Call to GetNetAddrSel(%d): %08X", tree, static_cast<unsigned>(hr));
      return FALSE;
    }
    assignment.code = productType == kProductCodedSource1 ? selection
                      : selection == 1                    ? kAssignedByDhcp
                                                          : kAssignedStatic;
  } else {
    LONG bootp = 0;
    int status = 0;
    const HRESULT hr = model->GetBootp(tree, &bootp, &status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, tag, "ERROR: Call to GetBootp(%d): %08X", tree, static_cast<unsigned>(hr));
      return FALSE;
    }
    assignment.code = bootp != 0 ? kAssignedByBootp : kAssignedStatic;
  }
  assignment.text = AssignmentText(assignment.code);
  return TRUE;
}

// The source of the address the drive uses, for product types 142 and 143 only (`source` left as it was for any
// other). FALSE (traced under `tag`) only when a call of the model fails.
template <class Model>
BOOL ReadSource(Model* model, int tree, const WCHAR* tag, std::optional<Assignment>& source) {
  int productType = 0;
  if (!ReadProductType(model, tag, productType)) return FALSE;
  if (productType != kProductCodedSource1 && productType != kProductCodedSource2) return TRUE;
  int code = 0, status = 0;
  const HRESULT hr = model->GetNetAddrSrc(tree, &code, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: Call to GetNetAddrSrc(%d): %08X", tree, static_cast<unsigned>(hr));
    return FALSE;
  }
  source = Assignment{code, AssignmentText(code)};
  return TRUE;
}

// An IP address of `tree` (`GetIPAddress` type `type`) as "a.b.c.d". FALSE (traced under `tag`) when the call fails.
template <class Model>
BOOL ReadAddressText(Model* model, int tree, int type, const WCHAR* tag, CString& text) {
  int a1 = 0, a2 = 0, a3 = 0, a4 = 0, status = 0;
  const HRESULT hr = model->GetIPAddress(tree, type, &a1, &a2, &a3, &a4, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: Call to GetIPAddress(%d, %d): %08X", tree, type, static_cast<unsigned>(hr));
    return FALSE;
  }
  text.Format(u"%d.%d.%d.%d", a1, a2, a3, a4);
  return TRUE;
}

// Whether a drive whose adapter's address differs from the project's takes it as the project says: the project's
// and the drive's assignment are one, and it is BOOTP or DHCP, or the drive's source is its switches; and the
// drive uses the address the host project gives the module (`addressInUse`, as `ReadAddressText` writes it).
// Decided by the codes, never by their texts. *agrees is set; FALSE (traced under `tag`) when a call of the model
// fails.
template <class Model>
BOOL AgreesByAssignment(Model* model, const WCHAR* tag, const Assignment& project, const Assignment& drive,
                        const std::optional<Assignment>& driveSource, const CString& addressInUse, bool& agrees) {
  agrees = false;
  const bool fromServer = project.code == kAssignedByBootp || project.code == kAssignedByDhcp ||
                          (driveSource.has_value() && driveSource->code == kAssignedBySwitches);
  if (project.code != drive.code || !fromServer) return TRUE;
  CString hostAddress;
  if (!ReadAddressText(model, drive_module::kModuleWorking, kHostProjectAddress, tag, hostAddress)) return FALSE;
  agrees = hostAddress == addressInUse;
  return TRUE;
}

}  // namespace address_assignment
