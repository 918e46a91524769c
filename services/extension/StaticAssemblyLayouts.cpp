/*
 * Answers lookups on one constant table: config id to layout, assembly number to config id, and
 * member name to display text. Each name is defined once and gathered into arrays per direction,
 * which the table rows point into. All of it has static storage, so callers may keep the returned
 * pointers and must not free them.
 */
#include "extension/StaticAssemblyLayouts.h"

#include "kpl/afx.h"

namespace static_assembly {
namespace {

constexpr MemberName kLogicStatus{1011, u"LogicStatus"};
constexpr MemberName kFilteredSpdFdbk{1032, u"FilteredSpdFdbk"};
constexpr MemberName kLocalIOStatus{1033, u"LocalIOStatus"};
constexpr MemberName kMCStatus{1034, u"MCStatus"};
constexpr MemberName kMotorTorqueRef{1035, u"MotorTorqueRef"};
constexpr MemberName kOutputCurrent{1036, u"OutputCurrent"};
constexpr MemberName kPositionActual{1037, u"PositionActual"};
constexpr MemberName kPositionError{1038, u"PositionError"};
constexpr MemberName kPositionFdbk{1039, u"PositionFdbk"};
constexpr MemberName kPositionStatus{1040, u"PositionStatus"};
constexpr MemberName kCoarsePositTrgt{1041, u"CoarsePositTrgt"};
constexpr MemberName kLogicCommand{1042, u"LogicCommand"};
constexpr MemberName kPositionControl{1043, u"PositionControl"};
constexpr MemberName kPositOffset1{1044, u"PositOffset1"};
constexpr MemberName kPtPtPositRef{1045, u"PtPtPositRef"};
constexpr MemberName kSpdRegDroop{1046, u"SpdRegDroop"};
constexpr MemberName kSpdTorqModeSel{1047, u"SpdTorqModeSel"};
constexpr MemberName kSpeedRef1{1048, u"SpeedRef1"};
constexpr MemberName kTorqueRef1{1049, u"TorqueRef1"};
constexpr MemberName kTorqueStep{1050, u"TorqueStep"};

// Order matters: entry n belongs to the nth number in the parameter list of the table row, so
// kMotorTorqueRef, third here, goes with 303.
constexpr MemberName kSpeedInputs[] = {kLogicStatus,   kFilteredSpdFdbk, kMotorTorqueRef,
                                       kOutputCurrent, kMCStatus,        kLocalIOStatus};
constexpr MemberName kSpeedOutputs[] = {kLogicCommand,   kSpeedRef1,  kTorqueRef1,
                                        kSpdTorqModeSel, kTorqueStep, kSpdRegDroop};
constexpr MemberName kPositionInputs[] = {kLogicStatus,    kFilteredSpdFdbk, kOutputCurrent,  kLocalIOStatus,
                                          kPositionStatus, kPositionFdbk,    kPositionActual, kPositionError};
constexpr MemberName kPositionOutputs[] = {kLogicCommand,    kSpeedRef1,    kPositionControl,
                                           kCoarsePositTrgt, kPtPtPositRef, kPositOffset1};
constexpr MemberName kStatusOnly[] = {kLogicStatus};
constexpr MemberName kCommandOnly[] = {kLogicCommand};

// Rows must stay in config id order, because LayoutOfConfigId indexes by position. In each
// direction the counts add up to 21, as in 6 + 9 + 6 for the first input. An output without
// predefined members has null names and count 0.
constexpr Layout kLayouts[] = {
    {100, 16, {kSpeedInputs, 6, u"155,71,303,308,555,824,", 9, 6},
     {kSpeedOutputs, 6, u"151,10,111,110,116,86,", 10, 5}},
    {101, 17, {kPositionInputs, 8, u"155,71,308,824,741,762,763,769,", 6, 7},
     {kPositionOutputs, 6, u"151,10,740,748,758,753,", 9, 6}},
    {102, 19, {kStatusOnly, 1, u"155,", 12, 8}, {nullptr, 0, u"", 12, 9}},
    {103, 18, {kStatusOnly, 1, u"155,", 12, 8}, {kCommandOnly, 1, u"151,", 14, 6}},
    {104, 32, {kStatusOnly, 1, u"155,", 10, 10}, {kCommandOnly, 1, u"151,", 11, 9}},
};

}  // namespace

const Layout* LayoutOfConfigId(int configId) {
  if (configId < kFirstConfigId || configId > kLastConfigId) return nullptr;
  // Id 107 gives 7 % 5 = 2, the row of 102; the returned configId then reads 102, so the classic
  // variant must be told from the id asked for.
  return &kLayouts[(configId - kFirstConfigId) % 5];
}

int ConfigIdOfStaticAssembly(int staticAssemblyNumber, bool classic) {
  // Assembly numbers do not rise with the ids, hence the search: 18 gives 103, or 108 when
  // classic.
  for (const Layout& layout : kLayouts)
    if (layout.staticAssemblyNumber == staticAssemblyNumber) return layout.configId + (classic ? 5 : 0);
  return 0;
}

CString MemberNameText(const MemberName& name) {
  LPCWSTR resource = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the read-only resource itself and
  // returns its length. That text need not end in a null, so the length goes to CString, which
  // makes the copy.
  const int length = LoadStringW(AfxGetInstanceHandle(), name.id, reinterpret_cast<LPWSTR>(&resource), 0);
  if (length > 0 && resource != nullptr) return CString(resource, length);
  return CString(name.english);
}

}  // namespace static_assembly
