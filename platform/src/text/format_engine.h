// Internals of the checked formatter shared by the printf walker and FormatMessage.
#pragma once
#include <string>
#include <string_view>

#include "kpl/text/format.h"

namespace kpl::fmt::detail {

// Appends one conversion whose argument has been checked (Accepts) already. `width` and `precision` are the
// resolved values (-1: none); `left` may differ from spec.left when a '*' width was negative.
template <class Out>
void EmitConversion(std::basic_string<Out>& out, const Spec& spec, bool left, int width, int precision,
                    const Arg& arg);

// Appends format text that is no conversion: copied, or decoded from UTF-8 into a wide result.
void AppendLiteral(std::u16string& out, const char16_t* text, size_t n);
void AppendLiteral(std::u16string& out, const char* text, size_t n);
void AppendLiteral(std::string& out, const char* text, size_t n);

// The problems of one formatting call, journaled together once the call is done.
class ProblemLog {
 public:
  void Add(int conversion, std::u16string_view conversionText, std::u16string_view what);
  // One journal entry (category "format") naming the call and the format; nothing when there was no problem.
  void Flush(std::string_view api, std::u16string_view format);
  bool Empty() const { return m_text.empty(); }

 private:
  std::u16string m_text;
};

// The format text as the journal shows it.
std::u16string JournalText(const char16_t* text, size_t n);
std::u16string JournalText(const char* text, size_t n);

}  // namespace kpl::fmt::detail
