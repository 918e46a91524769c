// FormatMessageW/A, CStringT::FormatMessage and the fixed local heap.
#include "kpl/text/message.h"

#include <cstdlib>
#include <cstring>

#include "kpl/base/errors.h"
#include "kpl/text/codepage.h"
#include "kpl/text/cstring.h"
#include "text/format_engine.h"
#include "text/system_messages.h"

using kpl::fmt::Arg;
using kpl::fmt::ArgKind;
using kpl::fmt::Need;

namespace {

// Where the inserts' values come from.
class InsertSource {
 public:
  virtual ~InsertSource() = default;
  // The value of insert `number` (1-based) for a conversion that needs `need`; false when there is none.
  virtual bool Fetch(int number, Need need, Arg& arg) = 0;
};

// Typed arguments (CStringT::FormatMessage): the engine checks each against its insert.
class CheckedSource : public InsertSource {
 public:
  // Keeps only the pointer, so the argument array must outlive the source.
  CheckedSource(const Arg* args, size_t count) : m_args(args), m_count(count) {}
  // Leaves the need unused and hands over the argument with its own type; Expand then compares the
  // two. With two arguments, insert 3 gives false.
  bool Fetch(int number, Need, Arg& arg) override {
    if (number < 1 || static_cast<size_t>(number) > m_count) return false;
    arg = m_args[number - 1];
    return true;
  }

 private:
  const Arg* m_args;
  size_t m_count;
};

// Untyped pointer-sized words: read as the insert says, since nothing tells what the caller passed.
Arg ArgFromWord(uintptr_t word, Need need) {
  Arg a;
  switch (need) {
    // The type tag follows the insert, but the whole word is stored even when the tag says 4
    // bytes.
    case Need::Int: case Need::Char: a.type = {ArgKind::Unsigned, 4}; a.value.u = word; break;
    case Need::Int64: a.type = {ArgKind::Unsigned, 8}; a.value.u = word; break;
    case Need::NarrowText: a.type = {ArgKind::NarrowText, 0}; a.value.narrow = reinterpret_cast<const char*>(word); break;
    case Need::WideText: a.type = {ArgKind::WideText, 0}; a.value.wide = reinterpret_cast<const char16_t*>(word); break;
    // Expand refuses Invalid, Nothing and Float before it fetches, so those needs do not end up
    // here as pointers.
    default: a.type = {ArgKind::Pointer, sizeof(void*)}; a.value.pointer = reinterpret_cast<const void*>(word); break;
  }
  return a;
}

class ArraySource : public InsertSource {
 public:
  explicit ArraySource(const DWORD_PTR* words) : m_words(words) {}
  bool Fetch(int number, Need need, Arg& arg) override {
    // No count comes with the array, so the caller must supply a word for the highest insert
    // number used. Expand passes 1 to 99, which keeps the index from going negative.
    arg = ArgFromWord(m_words[number - 1], need);
    return true;
  }

 private:
  const DWORD_PTR* m_words;
};

class VaListSource : public InsertSource {
 public:
  explicit VaListSource(va_list* list) : m_list(list) {}
  bool Fetch(int number, Need need, Arg& arg) override {
    va_list walk;
    // Each fetch walks a fresh copy from the start, so inserts may repeat or come in any order, as
    // in "%2 %1 %2". Insert 3 takes three steps, and every argument passed over is read as one
    // pointer-sized word.
    va_copy(walk, *m_list);
    uintptr_t word = 0;
    for (int k = 1; k <= number; ++k) word = va_arg(walk, uintptr_t);
    va_end(walk);
    arg = ArgFromWord(word, need);
    return true;
  }

 private:
  va_list* m_list;
};

bool IsDecimal(char16_t c) { return c >= '0' && c <= '9'; }

// Expands a message text. False when it has an insert but no arguments were given.
template <class C>
bool Expand(std::basic_string<C>& out, std::basic_string_view<C> text, bool ignoreInserts, bool dropLineBreaks,
            InsertSource* source, std::string_view api) {
  constexpr bool wide = std::is_same_v<C, char16_t>;
  const C unknown[] = {'%', '?'};
  kpl::fmt::detail::ProblemLog problems;
  // Only noted when it happens: the loop runs on, so unsupported inserts further along are still
  // journaled before the call fails.
  bool missingArguments = false;
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    C c = text[i];
    if (c != '%') {
      // Drops only the line breaks written in the text itself; those made from "%n" below are
      // kept.
      if (!(dropLineBreaks && (c == '\r' || c == '\n'))) out += c;
      ++i;
      continue;
    }
    // A lone percent sign at the very end has nothing to introduce and is copied.
    if (i + 1 >= n) {
      out += c;
      break;
    }
    C d = text[i + 1];
    if (d == '0') break;  // the message ends here, without a line break
    if (d == 'n') {
      out += static_cast<C>('\r');
      out += static_cast<C>('\n');
      i += 2;
      continue;
    }
    if (!(d >= '1' && d <= '9')) {  // "%%", "%.", "%!", "% " and the like: the character itself
      out += d;
      i += 2;
      continue;
    }
    int number = d - '0';
    size_t j = i + 2;
    // Takes two digits at most: "%12" is insert 12, and "%123" is insert 12 followed by a plain
    // '3'.
    if (j < n && IsDecimal(static_cast<char16_t>(text[j]))) number = number * 10 + (text[j++] - '0');
    // Rebuilds the insert as a printf conversion: "%1!08x!" becomes "%08x", and a bare "%1"
    // becomes "%s". Parsing then starts at index 1, after the percent sign.
    std::basic_string<C> spec(1, static_cast<C>('%'));
    bool malformed = false;
    if (j < n && text[j] == '!') {
      size_t close = text.find(static_cast<C>('!'), j + 1);
      if (close == std::basic_string_view<C>::npos) {
        // Without a closing '!' the rest of the text belongs to this insert, so nothing after it
        // is expanded.
        malformed = true;
        j = n;
      } else {
        spec.append(text.substr(j + 1, close - j - 1));
        j = close + 1;
      }
    } else {
      spec += static_cast<C>('s');
    }
    // Numbered inserts are copied as written, format part included. Escapes such as "%n" and "%%"
    // were already replaced above, even in this mode.
    if (ignoreInserts) {
      out.append(text.substr(i, j - i));
      i = j;
      continue;
    }
    kpl::fmt::Spec parsed;
    size_t end = malformed ? 0 : kpl::fmt::ParseSpec(spec.data(), spec.size(), 1, parsed);
    Need need = malformed ? Need::Invalid : kpl::fmt::NeedOf(parsed, wide);
    std::u16string_view what;
    // The conversion has to use up the whole spec, so trailing characters are refused. A '*' is
    // refused too, as it would need further arguments. A malformed insert has end 0, which cannot
    // equal the size, since the spec holds at least the percent sign.
    if (end != spec.size() || parsed.widthStar || parsed.precisionStar || need == Need::Invalid ||
        need == Need::Nothing || need == Need::Float) {
      what = u"is not supported";
    } else if (source == nullptr) {
      missingArguments = true;
    } else {
      Arg arg;
      // EmitConversion expects a checked argument, so the order is fetch, check, emit. If either
      // of the first two fails, `what` is set and nothing is emitted.
      if (!source->Fetch(number, need, arg)) what = u"has no argument";
      else if (!kpl::fmt::Accepts(need, arg.type)) what = u"does not match its argument";
      else kpl::fmt::detail::EmitConversion(out, parsed, parsed.left, parsed.width, parsed.precision, arg);
    }
    if (!what.empty()) {
      // The array has no terminator, hence the explicit length. The bad insert shows as "%?" and
      // the rest of the message is still expanded.
      out.append(unknown, 2);
      problems.Add(number, kpl::fmt::detail::JournalText(text.data() + i, j - i), what);
    }
    i = j;
  }
  problems.Flush(api, kpl::fmt::detail::JournalText(text.data(), text.size()));
  return !missingArguments;
}

// The message text a FormatMessage call asks for; false (and the last error) when there is none.
template <class C>
bool SourceText(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, std::basic_string<C>& text) {
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    // A caller's string cannot be combined with the system or module source.
    if ((flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE)) || source == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    // Reads the source up to its terminator, in the character type of the calling variant.
    text = static_cast<const C*>(source);
    return true;
  }
  if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    WORD primary = PRIMARYLANGID(languageId);
    // Any kind of English passes, as do 0 and neutral: 1033 has primary language 9, while 1031 has
    // 7 and is refused.
    if (languageId != 0 && primary != LANG_NEUTRAL && primary != LANG_ENGLISH) {
      SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
      return false;
    }
    const char16_t* system = kpl::text::SystemMessageText(messageId);
    if (system == nullptr) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return false;
    }
    if constexpr (std::is_same_v<C, char16_t>) text = system;
    else text = kpl::text::AnsiFromWide(system);
    return true;
  }
  // Module message tables are not modelled: no module has one.
  SetLastError((flags & FORMAT_MESSAGE_FROM_HMODULE) ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_INVALID_PARAMETER);
  return false;
}

template <class C>
DWORD FormatMessageT(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, C* buffer, DWORD size,
                     va_list* arguments, std::string_view api) {
  // In allocate mode the buffer argument is really the address of a pointer. It is cleared at
  // once, so every failure below leaves null in it. A null buffer skips that write and is rejected
  // next.
  C** allocated = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) ? reinterpret_cast<C**>(buffer) : nullptr;
  if (allocated != nullptr) *allocated = nullptr;
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::basic_string<C> text;
  if (!SourceText(flags, source, messageId, languageId, text)) return 0;

  ArraySource array(reinterpret_cast<const DWORD_PTR*>(arguments));
  VaListSource list(arguments);
  InsertSource* inserts = nullptr;
  // Without arguments this stays null, and Expand then fails on the first insert it could
  // otherwise have filled; the two sources above go unused.
  if (arguments != nullptr) inserts = (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) ? static_cast<InsertSource*>(&array) : &list;
  bool ignore = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  // Only the value with all mask bits set has an effect here.
  bool dropLineBreaks = (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == FORMAT_MESSAGE_MAX_WIDTH_MASK;
  std::basic_string<C> out;
  if (!Expand(out, std::basic_string_view<C>(text), ignore, dropLineBreaks, inserts, api)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }

  size_t length = out.size();
  if (allocated != nullptr) {
    // An empty message allocates nothing: the result 0 then leaves no memory behind for a caller that takes 0
    // as failure and does not free.
    if (length == 0) return 0;
    // In allocate mode the size is a minimum: 10 characters with size 64 get 64 units, with size 0
    // they get 11. The caller owns the block and releases it with LocalFree.
    size_t units = length + 1 > size ? length + 1 : size;
    auto* memory = static_cast<C*>(LocalAlloc(LMEM_FIXED, units * sizeof(C)));
    if (memory == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(memory, out.c_str(), (length + 1) * sizeof(C));
    *allocated = memory;
    return static_cast<DWORD>(length);
  }
  // The terminator needs room too, so 10 characters take a size of 11. A message that does not fit
  // is not cut short; the buffer stays as it was.
  if (length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, out.c_str(), (length + 1) * sizeof(C));
  return static_cast<DWORD>(length);
}

}  // namespace

extern "C" {

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // The handle returned is the memory pointer itself, so a movable block cannot be offered.
  if (flags & LMEM_MOVEABLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // malloc(0) may return null, so at least one byte is requested and null means failure alone.
  size_t n = bytes == 0 ? 1 : bytes;
  void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(1, n) : std::malloc(n);
  if (memory == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

// Must match the malloc and calloc in LocalAlloc. Null is accepted, and the null result reports
// success.
HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* arguments) {
  return FormatMessageT<char16_t>(flags, source, messageId, languageId, buffer, size, arguments, "FormatMessageW");
}

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     va_list* arguments) {
  return FormatMessageT<char>(flags, source, messageId, languageId, buffer, size, arguments, "FormatMessageA");
}

}  // extern "C"

namespace kpl::text {

// Appends to `out` without clearing it. The result of Expand can be ignored, because it is false
// only without a source, and one is passed here.
void FormatMessageChecked(std::u16string& out, std::u16string_view format, const Arg* args, size_t count,
                          std::string_view api) {
  CheckedSource source(args, count);
  Expand(out, format, false, false, &source, api);
}

void FormatMessageChecked(std::string& out, std::string_view format, const Arg* args, size_t count,
                          std::string_view api) {
  CheckedSource source(args, count);
  Expand(out, format, false, false, &source, api);
}

}  // namespace kpl::text
