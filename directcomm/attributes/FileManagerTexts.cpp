// The texts of the file manager's coded values.
#include <cstdlib>

#include "attributes/ControllerModels.h"
#include "attributes/FileManagerDisplay.h"
#include "cip/TextFormat.h"

namespace {

constexpr const char* kReserved = "<reserved>";

struct CodeText {
  DWORD code;
  const char* text;
};

// The array's length is deduced from the table, so a new row needs no count to be changed. The
// code has to match a row exactly; combined bits are not taken apart.
template <size_t N>
const char* Lookup(const CodeText (&table)[N], DWORD code, const char* otherwise) {
  for (const CodeText& row : table)
    if (row.code == code) return row.text;
  return otherwise;
}

// Read and write together need a row of their own because the whole value is compared. 0xC0000001
// matches none and shows as "<reserved>".
constexpr CodeText kDesiredAccess[] = {
    {0, "Query"}, {0x40000000, "Write Only"}, {0x80000000, "Read Only"}, {0xC0000000, "Read / Write"}};
constexpr CodeText kShareMode[] = {{0, "None"}, {1, "Read Only"}, {2, "Write Only"}};
constexpr CodeText kCreateOpen[] = {
    {1, "Create New"}, {2, "Create Always"}, {3, "Opening Existing"}, {4, "Open Always"}, {5, "Truncate Existing"}};
constexpr CodeText kMoveMethod[] = {
    {0, "from beginning of file"}, {1, "from current position"}, {2, "from end of file"}};
// Each row is one bit, and the order of the rows is the order of the names in the text.
constexpr CodeText kFileAttributes[] = {{0x01, "Read Only"}, {0x02, "Hidden"},  {0x04, "System"},
                                        {0x10, "Directory"}, {0x20, "Archive"}, {0x80, "Normal"}};
// Whole values are compared here too, though the rows are related by bits: the "Remote RUN" rows
// are the first two with 0x0008 cleared, and the "Firmware Supervisor" rows are the first three
// with 0x0100 cleared.
constexpr CodeText kRestoreOption[] = {{0xFFFE, "on Power-Up Always"},
                                       {0xFFFC, "on Bad RAM"},
                                       {0xFFF8, "by Command Only"},
                                       {0xFFF6, "on Power-Up Always, in Remote RUN"},
                                       {0xFFF4, "on Bad RAM, in Remote RUN"},
                                       {0xFEFE, "Always with Firmware Supervisor active"},
                                       {0xFEFC, "on Bad RAM with Firmware Supervisor active"},
                                       {0xFEF8, "by Command Only with Firmware Supervisor active"}};

// Where the two pieces of the signature text sit (0-based) and how long they are.
constexpr size_t kFirstPieceAt = 10, kFirstPieceLength = 10;
// The first piece needs a signature of 10 + 10 = 20 characters, the second one of 22 + 15 = 37.
// Characters 20 and 21 belong to neither.
constexpr size_t kSecondPieceAt = 22, kSecondPieceLength = 15;

// A piece is shown whole or not at all: 30 characters give the first piece and "<short>" for the
// second. The length test also keeps substr from throwing on a start beyond the end.
std::string Piece(const std::string& text, size_t at, size_t length) {
  return text.size() >= at + length ? text.substr(at, length) : "<short>";
}

}  // namespace

const char* oa_DesiredAccessText(DWORD value) { return Lookup(kDesiredAccess, value, kReserved); }
const char* oa_ShareModeText(DWORD value) { return Lookup(kShareMode, value, kReserved); }
const char* oa_SecurityAttributesText(DWORD value) { return value == 0 ? "None" : kReserved; }
// Any value but 0 counts as compressed, so there is no reserved case here.
const char* oa_CompressionText(DWORD value) { return value == 0 ? "None" : "compress"; }
const char* oa_CreateOpenParameterText(DWORD value) { return Lookup(kCreateOpen, value, kReserved); }
const char* oa_MoveMethodText(DWORD value) { return Lookup(kMoveMethod, value, kReserved); }
const char* oa_RestoreOptionText(WORD value) { return Lookup(kRestoreOption, value, "<unknown>"); }

// Joins the names of the set bits with '|'. 0x21 gives "Read Only|Archive", 0x41 gives "Read
// Only|<reserved>", and 0 gives "<reserved>".
std::string oa_FileAttributesText(DWORD value) {
  std::string text;
  DWORD known = 0;
  for (const CodeText& row : kFileAttributes) {
    // The bit is collected before the test below, so that after the loop the mask covers the whole
    // table and not just the bits that are set.
    known |= row.code;
    if ((value & row.code) == 0) continue;
    if (!text.empty()) text += '|';
    text += row.text;
  }
  // However many unknown bits are set, they add a single "<reserved>".
  if ((value & ~known) != 0 || text.empty()) text += text.empty() ? kReserved : std::string("|") + kReserved;
  return text;
}

const char* oa_ControllerTypeText(DWORD productCode) {
  const OaControllerModel* model = oa_FindControllerModelByProductCode(productCode);
  // The text belongs to the model, so the caller does not free it.
  return model != nullptr ? model->productName : "<unknown>";
}

std::string oa_SafetySignatureText(const std::string& signature) {
  if (signature.empty()) return "<none>";
  // The number is a 32-bit value; a longer run of digits shows as its largest value.
  const unsigned long long parsed = std::strtoull(signature.c_str(), nullptr, 16);
  // Nine digits such as 123456789 exceed 32 bits and show as FFFFFFFF. A run too long even for 64
  // bits comes back from strtoull as its maximum and ends the same way. Text that does not start
  // with a hexadecimal number gives 0.
  const unsigned number = parsed > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned>(parsed);
  return FormatText("%X, %s, %s", number, Piece(signature, kFirstPieceAt, kFirstPieceLength).c_str(),
                    Piece(signature, kSecondPieceAt, kSecondPieceLength).c_str());
}
