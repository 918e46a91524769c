// The printf walker: literal text, conversions checked against their arguments, "%?" for what does not fit.
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "text/format_engine.h"

namespace kpl::fmt {
namespace detail {

void AppendLiteral(std::u16string& out, const char16_t* text, size_t n) { out.append(text, n); }
// Literal text of a narrow format is read as UTF-8, while narrow text arguments are widened as
// Windows-1252 by EmitText. Walk cuts runs at '%', an ASCII byte, so a cut does not fall inside a
// multi-byte sequence.
void AppendLiteral(std::u16string& out, const char* text, size_t n) {
  out += kpl::Utf16FromUtf8(std::string_view(text, n));
}
void AppendLiteral(std::string& out, const char* text, size_t n) { out.append(text, n); }

std::u16string JournalText(const char16_t* text, size_t n) { return std::u16string(text, n); }
std::u16string JournalText(const char* text, size_t n) { return kpl::Utf16FromUtf8(std::string_view(text, n)); }

// Adds one entry, such as: conversion 2 "%d" has no argument. Entries are joined with "; ".
void ProblemLog::Add(int conversion, std::u16string_view conversionText, std::u16string_view what) {
  if (!m_text.empty()) m_text += u"; ";
  m_text += u"conversion ";
  std::string number = std::to_string(conversion);
  // The digits are ASCII, so copying them char by char into UTF-16 is a correct widening.
  m_text.append(number.begin(), number.end());
  m_text += u" \"";
  m_text += conversionText;
  m_text += u"\" ";
  m_text += what;
}

void ProblemLog::Flush(std::string_view api, std::u16string_view format) {
  if (m_text.empty()) return;
  // The format is quoted only so far as a reader needs to know it again: the problems after it are the point.
  constexpr size_t kQuotedFormatLimit = 256;
  std::u16string entry = u"format \"";
  entry += format.substr(0, kQuotedFormatLimit);
  // A format of 300 units is quoted up to 256, followed by "44 more characters".
  if (format.size() > kQuotedFormatLimit) {
    const std::string more = std::to_string(format.size() - kQuotedFormatLimit);
    entry += u"...\" (";
    entry.append(more.begin(), more.end());
    entry += u" more characters): ";
  } else {
    entry += u"\": ";
  }
  entry += m_text;
  kpl::Journal("format", api, entry);
  // Emptied after the report, so a second Flush would not write the same problems again.
  m_text.clear();
}

}  // namespace detail

namespace {

// Reads the value of a '*' field; false when the argument is missing or no 32-bit integer.
bool TakeStar(const Arg* args, size_t count, size_t& next, int& value) {
  if (next >= count) return false;
  // The argument is used up even when its type does not fit, so that later conversions stay in
  // step with theirs.
  const Arg& a = args[next++];
  if (!Accepts(Need::Int, a.type)) return false;
  uint64_t raw = a.type.kind == ArgKind::Signed ? static_cast<uint64_t>(a.value.i) : a.value.u;
  // Keeps the low 32 bits and reads them as signed: an unsigned 0xFFFFFFFF becomes -1.
  value = static_cast<int32_t>(static_cast<uint32_t>(raw));
  return true;
}

// Copies literal runs and hands each conversion to EmitConversion once its argument is known to
// fit. A conversion that fails leaves "%?" in the output and an entry in the log, and the walk
// goes on.
template <class Out, class F>
void Walk(std::basic_string<Out>& out, const F* f, size_t n, const Arg* args, size_t count, std::string_view api) {
  constexpr bool wideResult = std::is_same_v<Out, char16_t>;
  const Out unknown[] = {'%', '?'};
  detail::ProblemLog problems;
  // A null format counts as empty.
  if (f == nullptr) n = 0;
  size_t next = 0, literalStart = 0;
  int conversionNumber = 0;
  size_t i = 0;
  while (i < n) {
    if (f[i] != '%') {
      ++i;
      continue;
    }
    detail::AppendLiteral(out, f + literalStart, i - literalStart);
    Spec spec;
    // ParseSpec starts behind the '%' and returns where the walk resumes; the units from i to end
    // are what a problem report quotes.
    size_t end = ParseSpec(f, n, i + 1, spec);
    Need need = NeedOf(spec, wideResult);
    std::u16string_view what;
    if (need == Need::Nothing) {
      out += static_cast<Out>('%');
    } else if (need == Need::Invalid) {
      // A malformed conversion takes no argument, so the next one gets the argument it would have
      // had.
      what = u"is malformed";
    } else {
      bool left = spec.left;
      int width = spec.width, precision = spec.precision;
      bool starsOk = true;
      if (spec.widthStar) {
        int w = 0;
        starsOk = TakeStar(args, count, next, w);
        // A negative '*' width means left alignment: -8 gives width 8, left. INT32_MIN has no
        // positive counterpart in 32 bits, so it is replaced before the limit is applied.
        if (w < 0) {
          left = true;
          w = w == INT32_MIN ? INT32_MAX : -w;
        }
        width = w > kMaxField ? kMaxField : w;
      }
      if (spec.precisionStar) {
        int p = 0;
        // TakeStar stands before the && so that it runs, and uses up its argument, even when the
        // width has already failed.
        starsOk = TakeStar(args, count, next, p) && starsOk;
        // A negative precision counts as none given, which -1 stands for.
        precision = p < 0 ? -1 : (p > kMaxField ? kMaxField : p);
      }
      // Taken even after a failed '*', again to keep the later conversions in step.
      const Arg* arg = next < count ? &args[next++] : nullptr;
      if (!starsOk) what = u"has a '*' without a 32-bit integer argument";
      else if (arg == nullptr) what = u"has no argument";
      else if (!Accepts(need, arg->type)) what = u"does not match its argument";
      else detail::EmitConversion(out, spec, left, width, precision, *arg);
    }
    // Numbers start at 1 and include malformed conversions, but not "%%".
    if (need != Need::Nothing) ++conversionNumber;
    if (!what.empty()) {
      out.append(unknown, 2);
      problems.Add(conversionNumber, detail::JournalText(f + i, end - i), what);
    }
    i = end;
    literalStart = end;
  }
  detail::AppendLiteral(out, f + literalStart, n - literalStart);
  // Reported once per call, after the output is complete, with the whole format as context.
  if (!problems.Empty()) problems.Flush(api, detail::JournalText(f, n));
}

}  // namespace

// Appends to what `out` already holds; the overloads differ in the character types of result and
// format.
void FormatAppend(std::u16string& out, const char16_t* format, size_t length, const Arg* args, size_t count,
                  std::string_view api) {
  Walk(out, format, length, args, count, api);
}
void FormatAppend(std::u16string& out, const char* format, size_t length, const Arg* args, size_t count,
                  std::string_view api) {
  Walk(out, format, length, args, count, api);
}
void FormatAppend(std::string& out, const char* format, size_t length, const Arg* args, size_t count,
                  std::string_view api) {
  Walk(out, format, length, args, count, api);
}

}  // namespace kpl::fmt
