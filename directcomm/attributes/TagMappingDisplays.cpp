// Tag mapping requests and the tag mapping list: data-table references as their instance numbers.
#include <string>
#include <vector>

#include "attributes/ServiceDisplay.h"
#include "cip/ByteCursor.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/RequestPath.h"
#include "cip/TextFormat.h"

namespace {

constexpr WORD kTagMappingDisplaysDataTableClass = 106;
// An exclusive limit: the longest path accepted is 127 words, which with its size byte makes 255
// bytes.
constexpr BYTE kPathWordsLimit = 128;

// Shown means the whole path was present and stepped over; its text may still be an error message.
enum class Reference { Shown, BadSize, PastData };

struct DataTableReference {
  // Starts as PastData, so the early returns for a missing size byte or a cut-off path need not
  // set it.
  Reference status = Reference::PastData;
  std::string text;
};

std::string DataTableText(const AsIOI* path) {
  if ((path->kinds & kIoiClass) == 0 || path->classId != kTagMappingDisplaysDataTableClass) {
    as_DebugStop(kStepShowCalls);
    return "Expecting Data Table!";
  }
  // Only a single class and instance element is accepted: a further element in the chain, or any
  // other kind beside these two, is refused.
  if (path->next != nullptr || (path->kinds & ~(kIoiClass | kIoiInstance)) != 0) {
    as_DebugStop(kStepShowCalls);
    return "Too many IOI words!";
  }
  // The class alone passes the checks above, but there is then no instance number to print.
  if ((path->kinds & kIoiInstance) == 0) return "Bad IOI Format!";
  return FormatText("%5d", path->instance);
}

// A padded path: its size byte in 16-bit words and the path, decoded as a request path.
DataTableReference ReadReference(ByteReader& in) {
  DataTableReference reference;
  BYTE words = 0;
  if (!in.U8At(in.Position(), words)) return reference;
  if (words >= kPathWordsLimit) {
    reference.status = Reference::BadSize;
    return reference;
  }
  // The size byte counts too: a size of 2 words gives 1 + 2 * 2 = 5 bytes.
  const size_t bytes = 1 + 2 * size_t{words};
  if (!in.Has(bytes)) return reference;
  AsIOI* path = as_NewIOI(nullptr);
  // The parse must use up exactly the announced bytes, otherwise the path counts as malformed.
  if (path != nullptr && as_ParseIOI(path, in.Here(), bytes, kIoiByteSize) == bytes)
    reference.text = DataTableText(path);
  else
    reference.text = "Bad IOI Format!";
  as_FreeIOI(path);
  // Skipped even after a failed parse, since the size byte alone fixes where the next reference
  // starts.
  in.Skip(bytes);
  reference.status = Reference::Shown;
  return reference;
}

// All references of a request, or none when one of them cannot be read.
std::vector<std::string> ReadReferences(const BYTE* request, size_t length, size_t count) {
  ByteReader in(request, length);
  std::vector<std::string> texts;
  for (size_t i = 0; i < count; ++i) {
    DataTableReference reference = ReadReference(in);
    // All or nothing, so a caller that finds the result not empty can index up to its own count.
    if (reference.status != Reference::Shown) return {};
    texts.push_back(reference.text);
  }
  return texts;
}

const char* FaultText(Reference status) {
  return status == Reference::BadSize ? "Bad IOI Data!" : "Not Enough IOI Data!";
}

}  // namespace

void oa_DisplayTagMapping(const BYTE* request, size_t length) {
  const std::vector<std::string> texts = ReadReferences(request, length, 2);
  if (texts.empty()) return;
  as_OutputLineF("     Source Data Table Instance %s", texts[0].c_str());
  as_OutputLineF("Destination Data Table Instance %s", texts[1].c_str());
}

void oa_DisplayModifyTagMapping(const BYTE* request, size_t length) {
  // The request holds the old pair before the new one, source before destination in each.
  const std::vector<std::string> texts = ReadReferences(request, length, 4);
  if (texts.empty()) return;
  as_OutputLineF("     Old Source Data Table Instance %s", texts[0].c_str());
  as_OutputLineF("Old Destination Data Table Instance %s", texts[1].c_str());
  as_OutputLineF("     New Source Data Table Instance %s", texts[2].c_str());
  as_OutputLineF("New Destination Data Table Instance %s", texts[3].c_str());
}

void oa_DisplayGetTagMappingList(const BYTE* reply, size_t length, DWORD firstEntry) {
  ByteReader in(reply, length);
  if (in.Remaining() == 0) return;
  as_OutputLine("   Tag                                      Tag");
  as_OutputLine(" Mapping  Data Table      Data Table      Mapping  Data Table      Data Table");
  as_OutputLine("  Entry     Source        Destination      Entry     Source        Destination");
  as_OutputLine(" Number    Instance        Instance       Number    Instance        Instance");
  bool secondOfLine = false;
  // The first entry of a line starts it, the second continues it.
  auto write = [&secondOfLine](const std::string& text) {
    if (secondOfLine)
      as_Output(text.c_str());
    else
      as_OutputLine(text.c_str());
  };
  // The sum is made in 64 bits, so a firstEntry of 0xFFFFFFFF gives 4294967296 instead of wrapping
  // to 0. Each readable reference takes at least its size byte, so the loop ends.
  for (unsigned long long number = firstEntry + 1ull; in.Remaining() != 0; ++number) {
    const DataTableReference source = ReadReference(in);
    if (source.status != Reference::Shown) {
      write(FormatText("  %4llu%12s", number, FaultText(source.status)));
      // Without a readable size and path the start of the next entry is unknown, so the list ends
      // here.
      return;
    }
    const DataTableReference destination = ReadReference(in);
    if (destination.status != Reference::Shown) {
      // The source was already read, so it is still shown, with the fault in the destination's
      // place on the same line.
      write(FormatText("  %4llu%12s", number, source.text.c_str()));
      as_Output(FormatText("%12s", FaultText(destination.status)).c_str());
      return;
    }
    const std::string entry = FormatText("  %4llu%12s%16s", number, source.text.c_str(), destination.text.c_str());
    // An entry is normally 2 + 4 + 12 + 16 = 34 characters; the 7 blanks put the second one at
    // column 41, under the right-hand headings.
    write(secondOfLine ? entry : entry + "       ");
    secondOfLine = !secondOfLine;
  }
}
