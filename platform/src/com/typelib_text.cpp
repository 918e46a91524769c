// Reading the type library text (format in kpl/com/typelib.h): one statement a line, blocks closed by "end".
// The text may come from any file, so every limit is checked and a malformed line is refused with its number.
#include <charconv>
#include <string>
#include <vector>

#include "com/typelib_model.h"
#include "kpl/base/utf.h"
#include "kpl/text/cstring.h"
#include "kpl/text/guid.h"

namespace kpl::com::tlb {

// Walks the chain of bases and leaves out the type's own functions. The walk ends because a base
// must be declared before the type that names it, so each step goes to a lower index.
int Library::InheritedFunctionCount(int type) const {
  int count = 0;
  for (int base = types[type].base; base >= 0; base = types[base].base)
    count += static_cast<int>(types[base].functions.size());
  return count;
}

// The root of the chain decides whether 7 or 3 slots come first, since ReadTypeAttributes clears
// dispatchBase on derived interfaces. If a dual root has 2 functions, an interface based on it
// starts at slot 7 + 2 = 9.
int Library::FirstOwnSlot(int type) const {
  int root = type;
  while (types[root].base >= 0) root = types[root].base;
  return (types[root].dispatchBase ? 7 : 3) + InheritedFunctionCount(type);
}

namespace {

// Names and GUIDs of a new type are compared with those of the types before it, so this cap bounds
// the time for those checks as well as the memory.
constexpr size_t kMaxTypes = 4096;
constexpr size_t kMaxMembers = 1024;
constexpr size_t kMaxParams = 64;
constexpr size_t kMaxName = 255;
// The star of a declared interface counts as one of the two, so IFoo** is the limit there. The
// star that belongs to IUnknown or IDispatch is not counted.
constexpr int kMaxReferences = 2;

// Keeping the kind apart from the characters stops a quoted "end" from acting as the keyword.
struct Token {
  enum class Kind { Word, Text, Punct } kind;
  std::string text;  // a word (ASCII) or the punctuation character; a text as UTF-8
};

// Wide enough that a GUID in braces, a version such as 1.0 and a signed number each stay one
// token. Name, Guid and Number then narrow down what their place in the line accepts.
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-' || c == '{' || c == '}' || c == '+';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits one line into tokens; false with a message.
bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  tokens.clear();
  size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
    } else if (c == '#') {
      // Starts a comment only outside quotes, because the branch for quoted text consumes its
      // characters itself.
      break;
    } else if (c == '(' || c == ')' || c == ',' || c == '*') {
      tokens.push_back({Token::Kind::Punct, std::string(1, c)});
      ++at;
    } else if (c == '"') {
      std::string text;
      ++at;
      bool closed = false;
      while (at < line.size()) {
        const char d = line[at++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          text.push_back(d);
          continue;
        }
        // A backslash at the end of the line leaves the loop with closed still false, so it is
        // reported as a missing quote and nothing past the line is read.
        if (at >= line.size()) break;
        const char e = line[at++];
        if (e == 'n')
          text.push_back('\n');
        else if (e == 't')
          text.push_back('\t');
        else if (e == '\\' || e == '"')
          text.push_back(e);
        else if (e == 'u') {
          // at never exceeds line.size() here, so the unsigned subtraction cannot wrap.
          if (line.size() - at < 4) {
            error = "\\u needs four hex digits";
            return false;
          }
          unsigned value = 0;
          for (int i = 0; i < 4; ++i) {
            const int v = HexValue(line[at + i]);
            if (v < 0) {
              error = "\\u needs four hex digits";
              return false;
            }
            value = value * 16 + static_cast<unsigned>(v);
          }
          at += 4;
          const char16_t unit = static_cast<char16_t>(value);
          // Each escape is converted to UTF-8 by itself, and half of a surrogate pair has no UTF-8
          // form. Characters beyond U+FFFF can stand in the quotes directly as UTF-8.
          if (unit >= 0xD800 && unit <= 0xDFFF) {
            error = "\\u cannot give a surrogate";
            return false;
          }
          text += Utf8FromUtf16(std::u16string_view(&unit, 1));
        } else {
          error = std::string("unknown escape \\") + e;
          return false;
        }
      }
      if (!closed) {
        error = "text without closing quote";
        return false;
      }
      tokens.push_back({Token::Kind::Text, std::move(text)});
    } else if (IsWordChar(c)) {
      const size_t start = at;
      while (at < line.size() && IsWordChar(line[at])) ++at;
      tokens.push_back({Token::Kind::Word, std::string(line.substr(start, at - start))});
    } else {
      // Bytes outside ASCII end up here unless they are inside quotes or a comment.
      error = "unexpected character";
      return false;
    }
  }
  return true;
}

// Reads the text in one pass, a line at a time: each line becomes tokens_, and the methods below
// consume them through next_. open_ decides whether a line is a member of the current block or a
// new declaration. Interface names in coclasses are gathered and looked up after the last line.
// The state is not reset between reads, so each text needs a new Reader.
class Reader {
 public:
  bool Read(std::string_view text, Library& library) {
    library_ = &library;
    size_t at = 0;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
    bool sawFormat = false, sawLibrary = false;
    // With at equal to the size there is still one line to read, possibly empty. The last line
    // sets at to the size plus one, which ends the loop whether or not the text finishes with a
    // newline.
    while (at <= text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      // Counted before the line is split, and for blank and comment lines too, so that messages
      // give the number an editor shows.
      ++line_;
      std::string message;
      if (!Tokenize(text.substr(at, end - at), tokens_, message)) return Fail(message);
      next_ = 0;
      at = end + 1;
      if (tokens_.empty()) continue;
      if (!sawFormat) {
        if (!Keyword("kpltypelib")) return Fail("the text starts with \"kpltypelib 1\"");
        if (!Keyword("1") || !AtEnd()) return Fail("only format 1 is known");
        sawFormat = true;
        continue;
      }
      if (!sawLibrary) {
        if (!Keyword("library")) return Fail("the library line follows the format line");
        if (!ReadLibraryLine()) return false;
        sawLibrary = true;
        continue;
      }
      if (!ReadStatement()) return false;
    }
    if (open_ >= 0) return Fail("\"end\" is missing");
    if (!sawLibrary) return Fail("no library line");
    return ResolveImplemented();
  }

  const std::string& error() const { return error_; }

 private:
  // Returns false so that callers can write "return Fail(...)". A later call replaces the message,
  // which ReadType uses to report a bad SAFEARRAY as a whole.
  bool Fail(const std::string& message) {
    error_ = "line " + std::to_string(line_) + ": " + message;
    return false;
  }

  bool AtEnd() const { return next_ >= tokens_.size(); }
  const Token* Peek() const { return AtEnd() ? nullptr : &tokens_[next_]; }
  // Moves past the token only on a match, so callers can try one keyword after another at the same
  // place. Case does not matter.
  bool Keyword(const char* word) {
    const Token* t = Peek();
    if (t == nullptr || t->kind != Token::Kind::Word || kpl::text::CompareNoCase(t->text, word) != 0) return false;
    ++next_;
    return true;
  }
  bool Punct(char c) {
    const Token* t = Peek();
    if (t == nullptr || t->kind != Token::Kind::Punct || t->text[0] != c) return false;
    ++next_;
    return true;
  }

  bool Name(std::u16string& name, const char* what) {
    const Token* t = Peek();
    if (t == nullptr || t->kind != Token::Kind::Word) return Fail(std::string(what) + " is expected");
    const std::string& w = t->text;
    // The tokenizer's words are wider than names: this turns away "1.0", "a-b" and anything in
    // braces, and keeps names to ASCII.
    const bool valid =
        !w.empty() && w.size() <= kMaxName && !(w[0] >= '0' && w[0] <= '9') &&
        w.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos;
    if (!valid) return Fail("'" + w + "' is not a name");
    name = Utf16FromUtf8(w);
    ++next_;
    return true;
  }

  bool Text(std::u16string& text) {
    const Token* t = Peek();
    if (t == nullptr || t->kind != Token::Kind::Text) return Fail("a quoted text is expected");
    // The tokenizer passes bytes inside quotes through unchecked, so this is where broken UTF-8 is
    // found.
    if (!Utf16FromUtf8Strict(t->text, text)) return Fail("a text is not UTF-8");
    ++next_;
    return true;
  }

  bool Guid(GUID& guid) {
    const Token* t = Peek();
    if (t == nullptr || t->kind != Token::Kind::Word || !kpl::text::GuidFromText(Utf16FromUtf8(t->text), guid))
      return Fail("a GUID in braces is expected");
    ++next_;
    return true;
  }

  // Decimal or 0x hexadecimal, optionally negative, within [low, high].
  bool Number(int64_t& value, int64_t low, int64_t high, const char* what) {
    const Token* t = Peek();
    if (t == nullptr || t->kind != Token::Kind::Word) return Fail(std::string(what) + " is expected");
    std::string_view w = t->text;
    bool negative = false;
    // The sign comes off before the prefix is looked at, so "-0x10" reads as -16. A second sign
    // fails, because from_chars takes none for an unsigned type.
    if (!w.empty() && w[0] == '-') {
      negative = true;
      w.remove_prefix(1);
    }
    int base = 10;
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
      base = 16;
      w.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), magnitude, base);
    // The whole word must be used up, which refuses "12a" and a bare "0x". The cap of 2^40 keeps
    // the cast and the negation below within int64_t; the caller's own range is checked after
    // that.
    if (w.empty() || ec != std::errc() || end != w.data() + w.size() || magnitude > (uint64_t{1} << 40))
      return Fail("'" + t->text + "' is not " + what);
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    // The range applies to the signed value, so a dispatch id of -1 must be written that way:
    // 0xFFFFFFFF is above INT32_MAX and is refused.
    if (value < low || value > high) return Fail("'" + t->text + "' is out of range for " + what);
    ++next_;
    return true;
  }

  bool ReadLibraryLine() {
    Library& lib = *library_;
    if (!Name(lib.name, "the library name") || !Guid(lib.libid)) return false;
    const Token* t = Peek();
    if (t == nullptr || t->kind != Token::Kind::Word) return Fail("the version major.minor is expected");
    const size_t dot = t->text.find('.');
    unsigned major = 0, minor = 0;
    const char* begin = t->text.data();
    const char* endText = begin + t->text.size();
    // The version is decimal in the text: "1.10" is minor version 10. Without a dot the range is
    // empty, so from_chars reports an error and no second parse is made.
    auto r1 = std::from_chars(begin, begin + (dot == std::string::npos ? 0 : dot), major);
    auto r2 = dot == std::string::npos ? r1 : std::from_chars(begin + dot + 1, endText, minor);
    // The end pointers must land exactly on the dot and on the end of the word, which refuses
    // "1.2.3" and "1.2x".
    if (dot == std::string::npos || r1.ec != std::errc() || r1.ptr != begin + dot || r2.ec != std::errc() ||
        r2.ptr != endText || major > 0xFFFF || minor > 0xFFFF)
      return Fail("the version major.minor is expected");
    lib.major = static_cast<WORD>(major);
    lib.minor = static_cast<WORD>(minor);
    ++next_;
    // Attributes may come in any order, and one given twice keeps its last value.
    while (!AtEnd()) {
      int64_t number = 0;
      if (Keyword("lcid")) {
        if (!Number(number, 0, 0xFFFFFFFF, "a locale id")) return false;
        lib.lcid = static_cast<LCID>(number);
      } else if (Keyword("helpstring")) {
        if (!Text(lib.help)) return false;
      } else if (Keyword("helpfile")) {
        if (!Text(lib.helpFile)) return false;
      } else if (Keyword("helpcontext")) {
        if (!Number(number, 0, 0xFFFFFFFF, "a help context")) return false;
        lib.helpContext = static_cast<DWORD>(number);
      } else {
        return Fail("unknown library attribute");
      }
    }
    return true;
  }

  bool ReadStatement() {
    if (Keyword("end")) {
      if (open_ < 0) return Fail("\"end\" without a block");
      if (!AtEnd()) return Fail("nothing follows \"end\"");
      open_ = -1;
      return true;
    }
    // While a block is open no type can be added, so the open type is the last in the vector and
    // this reference stays valid throughout ReadMember.
    if (open_ >= 0) return ReadMember(library_->types[open_]);
    if (Keyword("importlib")) {
      std::u16string name;
      if (!Text(name)) return false;
      library_->imports.push_back(std::move(name));
      return AtEnd() || Fail("nothing follows the library name");
    }
    TypeEntry entry;
    if (Keyword("interface"))
      entry.kind = TKIND_INTERFACE;
    else if (Keyword("dispinterface"))
      entry.kind = TKIND_DISPATCH;
    else if (Keyword("coclass"))
      entry.kind = TKIND_COCLASS;
    else if (Keyword("record"))
      entry.kind = TKIND_RECORD;
    else
      return Fail("interface, dispinterface, coclass, record or importlib is expected");
    if (library_->types.size() >= kMaxTypes) return Fail("too many types");
    if (!Name(entry.name, "a type name")) return false;
    // Names are how types refer to each other, and FindType ignores case, so "Foo" and "foo"
    // cannot both be declared.
    if (FindType(entry.name) >= 0) return Fail("the type name is used twice");
    const Token* t = Peek();
    // A GUID is optional for a record. The opening brace tells it from an attribute, as attribute
    // words do not start with one.
    const bool hasGuid = t != nullptr && t->kind == Token::Kind::Word && !t->text.empty() && t->text[0] == '{';
    if (entry.kind != TKIND_RECORD || hasGuid) {
      if (!Guid(entry.guid)) return false;
      // The null GUID may be repeated; other ids must be unique within the library.
      for (const TypeEntry& other : library_->types)
        if (other.guid == entry.guid && other.guid != GUID_NULL) return Fail("the GUID is used twice");
    }
    if (!ReadTypeAttributes(entry)) return false;
    // Added only after its attributes are read, so FindType cannot offer a type as its own base.
    library_->types.push_back(std::move(entry));
    open_ = static_cast<int>(library_->types.size()) - 1;
    return true;
  }

  bool ReadTypeAttributes(TypeEntry& entry) {
    if (entry.kind == TKIND_DISPATCH) entry.flags |= TYPEFLAG_FDISPATCHABLE;
    if (entry.kind == TKIND_COCLASS) entry.flags |= TYPEFLAG_FCANCREATE;
    while (!AtEnd()) {
      // The kind is tested together with the word, so an attribute that does not suit the kind,
      // such as "dual" on a coclass, falls through to the unknown-attribute error.
      if (entry.kind == TKIND_INTERFACE && Keyword("dual")) {
        entry.flags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
        entry.dispatchBase = true;
      } else if (entry.kind == TKIND_INTERFACE && Keyword("oleautomation")) {
        entry.flags |= TYPEFLAG_FOLEAUTOMATION;
      } else if (entry.kind == TKIND_INTERFACE && Keyword("base")) {
        std::u16string baseName;
        if (!Name(baseName, "a base interface")) return false;
        entry.base = FindType(baseName);
        // Accepting only bases already in the list gives every base a lower index than its derived
        // type. The loops over bases in Library depend on that to end.
        if (entry.base < 0 || library_->types[entry.base].kind != TKIND_INTERFACE)
          return Fail("the base is no interface declared before");
      } else if (entry.kind == TKIND_COCLASS && Keyword("noncreatable")) {
        entry.flags &= ~TYPEFLAG_FCANCREATE;
      } else if (Keyword("hidden")) {
        entry.flags |= TYPEFLAG_FHIDDEN;
      } else if (Keyword("helpstring")) {
        if (!Text(entry.help)) return false;
      } else {
        return Fail("unknown type attribute");
      }
    }
    // Done after the loop because "dual" and "base" can come in either order.
    if (entry.base >= 0) {
      // A dual interface derived from another keeps its base's dispatch functions.
      const TypeEntry& base = library_->types[entry.base];
      if (entry.dispatchBase && !(base.flags & TYPEFLAG_FDUAL)) return Fail("a dual interface derives from a dual one");
      // IDispatch's functions are counted once, at the root of the chain, where FirstOwnSlot looks
      // for this flag. The type keeps its dual flag.
      entry.dispatchBase = false;
    }
    return true;
  }

  bool ReadMember(TypeEntry& type) {
    switch (type.kind) {
      case TKIND_COCLASS: {
        if (!Keyword("implements")) return Fail("\"implements\" or \"end\" is expected");
        if (type.implemented.size() >= kMaxMembers) return Fail("too many interfaces");
        Implemented implemented;
        std::u16string name;
        if (!Name(name, "an interface name")) return false;
        // The open coclass is the last type, and the slot is the position its entry takes when it
        // is pushed below. That entry's type stays -1 until ResolveImplemented fills it in.
        pendingNames_.push_back({static_cast<int>(library_->types.size()) - 1,
                                 static_cast<int>(type.implemented.size()), std::move(name), line_});
        while (!AtEnd()) {
          if (Keyword("default"))
            implemented.flags |= IMPLTYPEFLAG_FDEFAULT;
          else if (Keyword("source"))
            implemented.flags |= IMPLTYPEFLAG_FSOURCE;
          else
            return Fail("unknown attribute of an implemented interface");
        }
        type.implemented.push_back(implemented);
        return true;
      }
      case TKIND_RECORD: {
        if (!Keyword("field")) return Fail("\"field\" or \"end\" is expected");
        if (type.fields.size() >= kMaxMembers) return Fail("too many fields");
        Field field;
        if (!ReadType(field.type, false) || !Name(field.name, "a field name")) return false;
        if (field.type.base == VT_VOID || field.type.base == VT_HRESULT) return Fail("a field cannot be of that type");
        return AtEnd() || Fail("nothing follows a field");
      }
      default:
        return ReadFunction(type);
    }
  }

  bool ReadFunction(TypeEntry& type) {
    Function function;
    if (Keyword("method"))
      function.kind = INVOKE_FUNC;
    else if (Keyword("propget"))
      function.kind = INVOKE_PROPERTYGET;
    else if (Keyword("propput"))
      function.kind = INVOKE_PROPERTYPUT;
    else
      return Fail("method, propget, propput or \"end\" is expected");
    if (type.functions.size() >= kMaxMembers) return Fail("too many functions");
    int64_t id = 0;
    if (!Number(id, INT32_MIN, INT32_MAX, "a dispatch id") || !Name(function.name, "a function name")) return false;
    function.id = static_cast<DISPID>(id);
    // The getter and setter of one property share an id, so a repeat is allowed when the kind
    // differs and the name is the same. Two getters with one id, or two names for it, are refused.
    for (const Function& other : type.functions)
      if (other.id == function.id && (other.kind == function.kind || other.name != function.name))
        return Fail("the dispatch id is used twice");
    if (!Punct('(')) return Fail("'(' is expected");
    // Handles the empty list first. Past this point each comma must be followed by a parameter, so
    // "(in long a,)" is an error.
    if (!Punct(')')) {
      do {
        if (function.params.size() >= kMaxParams) return Fail("too many parameters");
        Param param;
        if (!ReadParam(param)) return false;
        function.params.push_back(std::move(param));
      } while (Punct(','));
      if (!Punct(')')) return Fail("',' or ')' is expected");
    }
    // Checked when the list is complete, because the last position is not known while the
    // parameters are being read.
    for (size_t i = 0; i < function.params.size(); ++i)
      if ((function.params[i].flags & PARAMFLAG_FRETVAL) && i + 1 != function.params.size())
        return Fail("only the last parameter can be the result");
    while (!AtEnd()) {
      if (!Keyword("helpstring")) return Fail("unknown function attribute");
      if (!Text(function.help)) return false;
    }
    type.functions.push_back(std::move(function));
    return true;
  }

  bool ReadParam(Param& param) {
    if (Keyword("in"))
      param.flags = PARAMFLAG_FIN;
    else if (Keyword("out"))
      param.flags = PARAMFLAG_FOUT;
    else if (Keyword("inout"))
      param.flags = PARAMFLAG_FIN | PARAMFLAG_FOUT;
    else if (Keyword("retval"))
      param.flags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    else
      return Fail("in, out, inout or retval is expected");
    if (!ReadType(param.type, true) || !Name(param.name, "a parameter name")) return false;
    if (param.type.base == VT_VOID || param.type.base == VT_HRESULT) return Fail("a parameter cannot be of that type");
    // The star in "IUnknown*" belongs to the element type and is not counted, so an out parameter
    // of that type is written "IUnknown**".
    if ((param.flags & PARAMFLAG_FOUT) && param.type.references == 0)
      return Fail("an out parameter is a reference ('*')");
    return true;
  }

  // The element type, "SAFEARRAY(type)", then references.
  bool ReadType(TypeRef& type, bool allowInterfaces) {
    if (Keyword("SAFEARRAY")) {
      if (!Punct('(') || !ReadElementType(type, allowInterfaces) || !Punct(')'))
        return Fail("SAFEARRAY(type) is expected");
      // A declared interface comes back with one reference counted, so it is refused as an
      // element, whereas SAFEARRAY(IUnknown*) passes because that star is not counted.
      if (type.references != 0) return Fail("an array holds values, not references");
      type.array = true;
    } else if (!ReadElementType(type, allowInterfaces)) {
      return false;
    }
    while (Punct('*')) ++type.references;
    if (type.references > kMaxReferences) return Fail("too many references");
    return true;
  }

  bool ReadElementType(TypeRef& type, bool allowInterfaces) {
    struct Simple {
      const char* name;
      VARTYPE vt;
    };
    static const Simple simple[] = {{"short", VT_I2},        {"int", VT_INT},           {"long", VT_I4},
                                    {"ulong", VT_UI4},       {"uint", VT_UINT},         {"byte", VT_UI1},
                                    {"float", VT_R4},        {"double", VT_R8},         {"BSTR", VT_BSTR},
                                    {"VARIANT", VT_VARIANT}, {"VARIANT_BOOL", VT_BOOL}, {"HRESULT", VT_HRESULT}};
    // Tried before the declared types, so a built-in name wins over a type of the same name,
    // whatever its case.
    for (const Simple& s : simple)
      if (Keyword(s.name)) {
        type.base = s.vt;
        return true;
      }
    const Token* t = Peek();
    const bool unknown = t != nullptr && t->kind == Token::Kind::Word && t->text == "IUnknown";
    const bool dispatch = t != nullptr && t->kind == Token::Kind::Word && t->text == "IDispatch";
    if (unknown || dispatch) {
      ++next_;
      // The star is consumed without raising references, which keeps the rule that these two types
      // already stand for interface pointers.
      if (!Punct('*')) return Fail("IUnknown and IDispatch are used as pointers");
      type.base = unknown ? VT_UNKNOWN : VT_DISPATCH;
      return true;
    }
    std::u16string name;
    if (!Name(name, "a type")) return false;
    const int index = FindType(name);
    if (index < 0) return Fail("unknown type '" + Utf8FromUtf16(name) + "'");
    const TYPEKIND kind = library_->types[index].kind;
    if (kind == TKIND_COCLASS) return Fail("a coclass is no parameter type");
    if (kind != TKIND_RECORD) {
      if (!allowInterfaces) return Fail("a field cannot hold an interface");
      if (!Punct('*')) return Fail("interfaces are used as pointers");
      // The star just consumed is counted here, so a declared interface always has at least one
      // reference, while a record used by value has none.
      type.references = 1;
    }
    type.base = VT_USERDEFINED;
    type.userType = index;
    return true;
  }

  int FindType(std::u16string_view name) const {
    for (size_t i = 0; i < library_->types.size(); ++i)
      if (kpl::text::CompareNoCase(library_->types[i].name, name) == 0) return static_cast<int>(i);
    return -1;
  }

  // Coclasses may name interfaces declared after them.
  bool ResolveImplemented() {
    for (const Pending& pending : pendingNames_) {
      const int index = FindType(pending.name);
      // Set back to the line of the "implements" statement so that Fail names that line and not
      // the last one of the text.
      line_ = pending.line;
      if (index < 0 ||
          (library_->types[index].kind != TKIND_INTERFACE && library_->types[index].kind != TKIND_DISPATCH))
        return Fail("'" + Utf8FromUtf16(pending.name) + "' is no interface of the library");
      library_->types[pending.coclass].implemented[pending.slot].type = index;
    }
    return true;
  }

  // Holds positions instead of pointers, because the vector of types can grow and move its
  // elements before the names are resolved.
  struct Pending {
    int coclass;
    int slot;
    std::u16string name;
    int line;
  };

  Library* library_ = nullptr;
  std::vector<Token> tokens_;
  size_t next_ = 0;
  int line_ = 0;
  int open_ = -1;  // the type whose block is open
  std::vector<Pending> pendingNames_;
  std::string error_;
};

}  // namespace

bool ParseLibrary(std::string_view text, Library& library, std::string& error) {
  // Cleared first so that nothing from earlier use remains. After a failure the library holds
  // whatever was read before the bad line, so callers should drop it; error is written only in
  // that case.
  library = Library();
  Reader reader;
  if (reader.Read(text, library)) return true;
  error = reader.error();
  return false;
}

}  // namespace kpl::com::tlb
