/*
 * Turns one declarative list of class records into a table of registrar functions that take no
 * arguments. Each table row pairs a record's class number with a function instantiated for that
 * record's position, and calling it hands the record and a default filler to registrar::Run. Two
 * process-wide items sit beside the table, each under its own mutex: the list of write service
 * codes and the kept model text. The identity object has its own function, which stores the model
 * text before it registers the class.
 */
#include "attributes/ClassRegistrars.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "attributes/KeptStart.h"
#include "attributes/RegistrarSteps.h"
#include "attributes/SampleData.h"
#include "cip/CipConstants.h"

namespace {

using registrar::Rec;
using registrar::Record;
// Text attributes by the width of their length field.
constexpr OaServedText T8(WORD attribute) { return {attribute, 1}; }
constexpr OaServedText T16(WORD attribute) { return {attribute, 2}; }
constexpr OaServedText T32(WORD attribute) { return {attribute, 4}; }
// Each distinct list of texts instantiates its own oa_TextLocator function. The class and its
// attributes are thus fixed at compile time, and the result is a plain function pointer that fits
// OaAttributeLocator.
template <WORD ClassId, OaServedText... Texts>
constexpr OaAttributeLocator L = &oa_TextLocator<ClassId, Texts...>;

// The registrars in OACOF order. Sizes are bytes of the instance and the class structure; the internal
// service codes 57, 451, 453 and 955 are "Large Write", "Add Values", "Write Wire List" and "Large Data Write".
const std::vector<Record>& Records() {
  // Built on the first call and not changed afterwards. A record's position matters as much as its
  // content, because RunRow and FillRow find their record by index.
  static const std::vector<Record> records = {
      Rec(142).Structure(103, 2),
      Rec(116).Structure(10, 2),
      Rec(100).GoOn().Property(4, {7}).Structure(1758, 2).Locator(L<100, T16(1), T16(2), T16(3), T16(6)>),
      Rec(2).Structure(258, 0).FragmentedWrite(57),
      Rec(6).GoOn().Property(8, {9}).Structure(60, 4),
      Rec(104).Property(1024, {20, 21}).Structure(4194, 20).FragmentedWrite(453).Count(1000, {32}),
      Rec(106).Structure(286, 10),
      Rec(107).Structure(589, 10).Locator(L<107, T16(1)>),
      Rec(109).Structure(189, 10).Locator(L<109, T16(22)>),
      Rec(140).Structure(268, 6).Locator(L<140, T16(4)>),
      Rec(108).Structure(21, 14),
      Rec(110).Structure(10, 10),
      Rec(112).Structure(700, 14, 2, 4372, 10).Property(1024, {13}).Count(1028, {1}),
      Rec(114).Property(512, {15, 16, 17, 18, 19}).Structure(552, 10),
      Rec(115).Property(1024, {3, 6, 7, 8, 9, 10, 11, 12, 13}).Structure(496, 2),
      Rec(172).Structure(32, 2),
      Rec(105).Property(2048, {23}).Structure(878, 20).Locator(L<105, T16(18)>),
      Rec(126).Structure(793, 10).Locator(L<126, T16(11)>),
      Rec(111).Structure(44, 2),
      Rec(162).Structure(132, 2),
      Rec(163).Structure(60, 2),
      Rec(67).Property(1024, {3}).Property(4, {12, 13, 14, 15, 24, 25, 26}).Structure(1894, 6).Locator(L<67, T32(21), T32(22), T32(23)>),
      Rec(119).Property(1024, {1}).Structure(20, 6),
      Rec(139).Structure(181, 4).Property(1024, {6, 11}).Property(128, {1}).Locator(L<139, T32(8)>),
      Rec(141).Structure(318, 10, 3, 354, 10),
      Rec(102).Structure(18, 530),
      Rec(127).Structure(48, 2).Locator(L<127, T16(5)>),
      Rec(242).GoOn().Count(256, {1}).Structure(518, 10),
      Rec(103).Structure(6, 2),
      Rec(177)
          .FailAtEnd()
          .Structure(387, 14, 4, 3666, 10)
          .Locator(L<177, T16(2)>, L<177, T16(80), T16(251), T8(1401), T8(1451)>)
          .From(4)
          .Count(16, {292})
          .Count(6, {293})
          .Count(256, {312})
          .Property(1029, {25, 26})
          .Count(64, {672, 908})
          .Count(32, {29})
          .Count(8, {2310})
          .Count(25, {46, 47})
          .Count(5, {167, 168})
          .Count(10, {240, 241}),
      Rec(176).Count(256, {2}).From(3).Count(32, {3}).From(0).Structure(188, 14, 3, 1280, 10).Property(1024, {131}),
      Rec(178).Property(1024, {9}).Structure(29, 10).Filler(&oa_FillClass178Sample),
      Rec(255).Structure(1765, 14).Locator(L<255, T8(13), T8(14), T16(15), T16(16)>),
      Rec(772).Structure(50, 10),
      Rec(192).Structure(256, 2),
      // A class whose structures hold nothing: known to the registry, with no values to store or check.
      Rec(193).Structure(0, 0),
      Rec(240).GoOn().Property(3, {135}).Structure(718, 6),
      Rec(164).Structure(5132, 530),
      Rec(165).Structure(55, 530),
      Rec(166).Structure(3, 530),
      Rec(170).Structure(148, 530),
      Rec(168).GoOn().Count(64, {9}).Structure(141, 530),
      Rec(128).GoOn().Count(64, {38}).Structure(137, 530),
      Rec(124).Structure(56, 530),
      Rec(133)
          .GoOn()
          .Count(32, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23})
          .Structure(2688, 2),
      Rec(794).Structure(25, 6).Filler(&oa_FillClass794Sample),
      Rec(793).Structure(64, 2),
      Rec(791).Structure(141, 2).Locator(L<791, T16(36)>),
      Rec(792).Structure(101, 2),
      Rec(790).Structure(62, 2),
      Rec(811).Structure(497, 10).Locator(L<811, T16(7)>).Count(8, {4, 6, 8, 9, 55, 11, 12}).Together(),
      Rec(813).Structure(46, 10),
      Rec(817).Property(1024, {9, 13, 14, 15, 16}).Structure(235, 10),
      Rec(818).Property(1024, {26, 28, 30, 32, 34, 36, 38, 39, 40}).Structure(353, 10),
      Rec(934).Property(1024, {18, 19, 20, 21}).Structure(359, 14),
      Rec(935).Structure(119, 14),
      Rec(936).Structure(297, 10),
      Rec(820).Count(40, {6, 7}).Together().Property(1024, {2}).Structure(183, 2),
      Rec(824).Structure(273, 2).Locator(L<824, T16(19), T16(21), T16(28)>).Property(1024, {14}),
      Rec(874).Structure(418, 2).Locator(L<874, T16(2)>),
      Rec(113).Structure(342, 34).Locator(L<113, T32(1)>),
      Rec(1278).Structure(258, 10),
      Rec(841).Structure(130, 530).Locator(L<841, T16(1)>).FragmentedWrite(451).FragmentedWrite(955),
      Rec(878).Structure(18, 10),
      Rec(71).Structure(52, 6),
      Rec(245).Count(64, {5}, 7).Structure(303, 6).Locator(L<245, T16(6)>),
      Rec(246).Structure(178, 6).Locator(L<246, T8(10)>),
      Rec(768).Structure(16, 10),
      Rec(893).Structure(288, 6).Locator(L<893, T16(2)>),
      Rec(888).Structure(2, 10),
      Rec(826).Structure(60, 2),
      Rec(244).Structure(781, 140),
  };
  return records;
}

// The sample filler of a class that carries no instance sample: its standard class attributes.
template <size_t Row>
bool FillRow(BYTE* classStructure, size_t classSize, BYTE*, size_t, WORD) {
  // The instance structure, its size and the instance number are ignored, so only the class image
  // is filled. The class number comes from the row, because a filler is a plain function pointer
  // without a context argument.
  return oa_FillStandardClassAttributes(classStructure, classSize, Records()[Row].classId);
}

// An OaRegistrar takes no arguments, so the row number is built into the function itself:
// RunRow<0> runs the record of class 142 and RunRow<71> that of class 244.
template <size_t Row>
int RunRow() {
  return registrar::Run(Records()[Row], &FillRow<Row>);
}

// The pack expands in ascending row order, so the table keeps the order of the records: entry 0 is
// class 142 with RunRow<0>, entry 1 is class 116 with RunRow<1>.
template <size_t... Rows>
std::array<OaRegistrarEntry, sizeof...(Rows)> MakeTable(std::index_sequence<Rows...>) {
  // The two outer brace pairs belong to std::array and the array inside it; the innermost pair
  // makes one entry.
  return {{{Records()[Rows].classId, &RunRow<Rows>}...}};
}

// Guards g_fragmentedWrites, which holds no zero, no duplicates and at most
// kMaxFragmentedWriteServices codes.
std::mutex g_fragmentedLock;
std::vector<WORD> g_fragmentedWrites;

constexpr size_t kModelTextChars = 79;
// Guards g_modelText, where an empty string means that no text is kept yet.
std::mutex g_modelTextLock;
std::string g_modelText;

constexpr WORD kIdentityInstanceSize = 90;
constexpr WORD kIdentityClassSize = 2;

}  // namespace

const OaRegistrarEntry* oa_GetRegistrarTable(size_t* rows) {
  // Built once, on the first call, so the returned pointer stays good for the life of the process.
  // kRegistrarRows must not exceed the number of records, since they are indexed without a range
  // check. A record appended to the list stays out of the table until the constant is raised too.
  static const std::array<OaRegistrarEntry, kRegistrarRows> table =
      MakeTable(std::make_index_sequence<kRegistrarRows>());
  if (rows != nullptr) *rows = table.size();
  return table.data();
}

OaRegistrar oa_FindRegistrar(WORD classId, const OaRegistrarEntry* table, size_t rows) {
  // A null table counts as an empty one, whatever `rows` says.
  if (table == nullptr) return nullptr;
  for (size_t i = 0; i < rows; ++i)
    if (table[i].classId == classId) return table[i].registrar;
  return nullptr;
}

WORD oa_AddFragmentedWriteService(WORD serviceCode) {
  if (serviceCode == 0) return 0xFFFF;
  std::lock_guard<std::mutex> lock(g_fragmentedLock);
  // The duplicate test comes before the test for a full list. With 19 codes listed, adding one of
  // them again still answers 0, while a twentieth code gets 0xFFFF.
  if (std::find(g_fragmentedWrites.begin(), g_fragmentedWrites.end(), serviceCode) != g_fragmentedWrites.end())
    return 0;
  if (g_fragmentedWrites.size() == kMaxFragmentedWriteServices) return 0xFFFF;
  g_fragmentedWrites.push_back(serviceCode);
  return 0;
}

WORD oa_IsFragmentedWriteService(WORD serviceCode) {
  std::lock_guard<std::mutex> lock(g_fragmentedLock);
  return std::find(g_fragmentedWrites.begin(), g_fragmentedWrites.end(), serviceCode) != g_fragmentedWrites.end() ? 1
                                                                                                                  : 0;
}

void oa_ResetFragmentedWriteServices() {
  // A kept start's registration would not add them again.
  oa_ForgetKeptStart();
  // Taken only after the kept start is dropped, so the list lock is not held during that call.
  std::lock_guard<std::mutex> lock(g_fragmentedLock);
  g_fragmentedWrites.clear();
}

// The text is stored first because the sample identity depends on it. On a repeated call the class
// is already registered, so oa_RegisterClassStructure answers a non-zero value and the locator
// step is skipped.
void oa_RegisterIdentityObject(const char* modelText) {
  {
    // The inner block releases this lock before the registry takes its own.
    std::lock_guard<std::mutex> lock(g_modelTextLock);
    // A longer text is cut: one of 100 bytes keeps its first 79. A null or empty text keeps
    // nothing, so a later call can still supply one.
    if (g_modelText.empty() && modelText != nullptr) g_modelText.assign(modelText, strnlen(modelText, kModelTextChars));
  }
  // Attribute 100 is answered but not listed.
  if (oa_RegisterClassStructure(cip::class_id::kIdentity, kIdentityInstanceSize, kIdentityClassSize,
                                &oa_FillIdentitySample) == 0)
    oa_SetClassLocator(cip::class_id::kIdentity, L<cip::class_id::kIdentity, T8(7), OaServedText{100, 1, false}>);
}

// The copy is made under the lock, so a later oa_ForgetKeptModelText does not change the caller's
// string.
std::string oa_GetKeptModelText() {
  std::lock_guard<std::mutex> lock(g_modelTextLock);
  return g_modelText;
}

// Lets the next oa_RegisterIdentityObject keep a new text. The registration of class 1 itself
// stays as it is.
void oa_ForgetKeptModelText() {
  std::lock_guard<std::mutex> lock(g_modelTextLock);
  g_modelText.clear();
}
