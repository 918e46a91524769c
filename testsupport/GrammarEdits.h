// Edits of an XML data file drawn from its reader's grammar, for the readers' edit properties: for every element
// its children reordered, repeated (alike, or with a value changed), missing, and an element of its own before,
// between and after them; for every attribute an attribute of its own beside it and each value in other lexical
// forms (hex, leading zeros, signs, blanks, exponents, empty, words, control characters, past the range); comments,
// processing instructions, CDATA and text anywhere. Each edit carries what a reader must do with it: refuse it (at
// the line it names), or, when it takes it, take it with the meaning of another text (the original, or the value's
// plain form), or either.
//
// The document is written one start tag a line, so that a refusal's "line N" names one element: `Judge` checks that
// the refusal names a line and that element (and, for an edit that must be refused where it stands, its own line).
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kpl/xml/plain.h"

namespace testsupport {

// An element, or (with `raw` set) a piece of markup written as it stands: a comment, an instruction, CDATA, text,
// or an element the reader keeps as written, which no edit goes inside.
struct EditElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<EditElement> children;
  std::string raw;
  bool marked = false;  // the element an edit must be refused at
  bool ordered = false;  // its children are a sequence: in another order or number, a text of its own meaning
};

enum class ValueKind { Integer, Text, Revision, Bytes, IntegerList, Boolean, Choice };

struct AttributeRule {
  ValueKind kind = ValueKind::Text;
  int64_t minimum = 0;
  int64_t maximum = 0;
  bool key = false;  // tells the element from its siblings of the same name
};

// Per element name, its attributes' rules by name. An attribute the grammar does not list is read as text.
using EditGrammar = std::map<std::string, std::map<std::string, AttributeRule>>;

struct DrawnEdit {
  std::string kind;  // "reorder", "repeat", "repeat changed", "remove", "own element", "own attribute", "form ...",
                     // "comment", "instruction", "cdata", "text"
  std::string text;
  bool mustRefuse = false;
  std::optional<std::string> sameAs;  // when taken, it means what this text means (which may itself be refused)
  long line = 0;     // the first line of the element a refusal must name (0: any line whose element it names)
  long lastLine = 0;  // and its last: a refusal may name the element or one inside it
  std::vector<std::string> lineNames;  // the element whose start tag is on each line (index = line), "" none
  std::vector<std::string> lineWithin;  // and for a line of a raw piece, the element it stands in
};

inline EditElement FromPlain(const kpl::xml::PlainNode& node) {
  EditElement element;
  element.name = node.name;
  element.attributes = node.attributes;
  for (const kpl::xml::PlainNode& child : node.children) {
    if (child.kind == kpl::xml::PlainNode::Kind::kElement) element.children.push_back(FromPlain(child));
  }
  return element;
}

inline std::string EscapedValue(const std::string& value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

// The document, one start tag (or raw piece) a line; `lineNames` gets each line's element, `lineWithin` the
// element each raw piece stands in, `markedLine` the marked element's line.
inline void WriteElement(const EditElement& element, int depth, std::string& out, std::vector<std::string>& lineNames,
                         std::vector<std::string>& lineWithin, const std::string& parent, long& markedLine,
                         long& markedLastLine) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  if (!element.raw.empty()) {
    out += indent + element.raw + "\n";
    // An element written whole is named on its line as any other.
    const bool whole =
        element.raw.size() > 1 && element.raw[0] == '<' && std::isalpha(static_cast<unsigned char>(element.raw[1]));
    lineNames.push_back(whole ? element.raw.substr(1, element.raw.find_first_of(" />", 1) - 1) : std::string());
    lineWithin.push_back(parent);
    return;
  }
  out += indent + "<" + element.name;
  for (const auto& [name, value] : element.attributes) out += " " + name + "=\"" + EscapedValue(value) + "\"";
  lineNames.push_back(element.name);
  lineWithin.push_back(element.name);
  if (element.marked) markedLine = static_cast<long>(lineNames.size()) - 1;
  if (element.children.empty()) {
    out += "/>\n";
  } else {
    out += ">\n";
    for (const EditElement& child : element.children)
      WriteElement(child, depth + 1, out, lineNames, lineWithin, element.name, markedLine, markedLastLine);
    out += indent + "</" + element.name + ">\n";
    lineNames.emplace_back();
    lineWithin.emplace_back();
  }
  if (element.marked) markedLastLine = static_cast<long>(lineNames.size()) - 1;
}

inline std::string WriteDocument(const EditElement& root, std::vector<std::string>* lineNames = nullptr,
                                 long* markedLine = nullptr, long* markedLastLine = nullptr,
                                 std::vector<std::string>* lineWithin = nullptr) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  std::vector<std::string> names{"", ""};  // lines start at 1; line 1 is the declaration
  std::vector<std::string> within{"", ""};
  long marked = 0, markedLast = 0;
  WriteElement(root, 0, out, names, within, {}, marked, markedLast);
  if (lineNames != nullptr) *lineNames = std::move(names);
  if (lineWithin != nullptr) *lineWithin = std::move(within);
  if (markedLine != nullptr) *markedLine = marked;
  if (markedLastLine != nullptr) *markedLastLine = markedLast;
  return out;
}

// The meaning of a value's text where it has one: an integer's decimal, a list's decimals, a revision's
// "major.minor", bytes as lower-case pairs; nullopt for a text that has none of that kind.
inline std::optional<std::string> PlainForm(ValueKind kind, const std::string& text) {
  auto integer = [](std::string digits) -> std::optional<int64_t> {
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    bool negative = false;
    if (digits[0] == '-') {
      negative = true;
      digits.erase(0, 1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      base = 16;
      digits.erase(0, 2);
    }
    if (digits.empty()) return std::nullopt;
    int64_t value = 0;
    for (const char c : digits) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
      if (digit >= base) return std::nullopt;
      value = value * base + digit;
    }
    return negative ? -value : value;
  };
  switch (kind) {
    case ValueKind::Integer: {
      const auto value = integer(text);
      return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
    }
    case ValueKind::Revision: {
      const size_t dot = text.find('.');
      if (dot == std::string::npos) return std::nullopt;
      const auto major = integer(text.substr(0, dot)), minor = integer(text.substr(dot + 1));
      if (!major || !minor || text.substr(0, dot).find_first_not_of("0123456789") != std::string::npos ||
          text.substr(dot + 1).find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
      return std::to_string(*major) + "." + std::to_string(*minor);
    }
    default:
      return text;
  }
}

// Another lexical form of the attribute's value, with the text it means when it means one (else nullopt: a form
// a reader must refuse). `name` says which form.
inline std::pair<std::string, std::optional<std::string>> OtherForm(const AttributeRule& rule, const std::string& value,
                                                                    std::mt19937& random, std::string& name) {
  const std::optional<std::string> plain = PlainForm(rule.kind, value);
  const bool numeric = rule.kind == ValueKind::Integer && plain.has_value();
  const int64_t number = numeric ? std::stoll(*plain) : 0;
  struct Form {
    const char* name;
    std::function<std::pair<std::string, std::optional<std::string>>()> make;
  };
  std::vector<Form> forms = {
      {"empty", [] { return std::make_pair(std::string(), std::optional<std::string>()); }},
      {"word", [] { return std::make_pair(std::string("abc"), std::optional<std::string>()); }},
      {"leading blank", [&] { return std::make_pair(" " + value, std::optional<std::string>()); }},
      {"trailing blank", [&] { return std::make_pair(value + " ", std::optional<std::string>()); }},
      {"tab", [&] { return std::make_pair(value + "\t", std::optional<std::string>()); }},
      {"line feed", [&] { return std::make_pair("\n" + value, std::optional<std::string>()); }},
      {"markup", [&] { return std::make_pair(value + "<&>\"'", std::optional<std::string>()); }},
      {"non-ASCII", [&] { return std::make_pair(value + "\xC3\xA9\xE2\x82\xAC\xCE\xA9", std::optional<std::string>()); }},
      {"long", [&] { return std::make_pair(value + std::string(300, '7'), std::optional<std::string>()); }},
  };
  if (rule.kind == ValueKind::Text || rule.kind == ValueKind::Choice) {
    // A text means itself: whatever a reader takes it as, the judge asks only for a clean answer.
    for (Form& form : forms) {
      const auto made = form.make();
      form.make = [made] { return std::make_pair(made.first, std::optional<std::string>(made.first)); };
    }
  } else if (rule.kind == ValueKind::Bytes || rule.kind == ValueKind::IntegerList) {
    // Blanks separate bytes and list entries: the value stays what it was; empty is no bytes or no entries, and
    // more digits are more bytes (a text of its own meaning).
    for (Form& form : forms) {
      const std::string formName = form.name;
      const auto made = form.make();
      if (formName == "leading blank" || formName == "trailing blank" || formName == "tab" || formName == "line feed") {
        form.make = [made, value] { return std::make_pair(made.first, std::optional<std::string>(value)); };
      } else if (formName == "empty" || (formName == "long" && rule.kind == ValueKind::Bytes)) {
        form.make = [made] { return std::make_pair(made.first, std::optional<std::string>(made.first)); };
      }
    }
  }
  if (numeric) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(number));
    const std::string same = *plain;
    if (number >= 0) {
      forms.push_back({"hex", [=] { return std::make_pair("0x" + std::string(hex), std::optional<std::string>(same)); }});
      forms.push_back({"leading zeros", [=] { return std::make_pair("00" + same, std::optional<std::string>(same)); }});
      forms.push_back({"plus", [=] { return std::make_pair("+" + same, std::optional<std::string>(same)); }});
    }
    forms.push_back({"exponent", [=] { return std::make_pair(same + "e0", std::optional<std::string>()); }});
    forms.push_back({"fraction", [=] { return std::make_pair(same + ".0", std::optional<std::string>()); }});
    forms.push_back({"hex without digits", [] { return std::make_pair(std::string("0x"), std::optional<std::string>()); }});
    forms.push_back({"two signs", [=] { return std::make_pair("--" + same, std::optional<std::string>()); }});
    forms.push_back({"past the top", [=] {
                       return std::make_pair(std::to_string(rule.maximum + 1), std::optional<std::string>());
                     }});
    forms.push_back({"below the bottom", [=] {
                       return std::make_pair(std::to_string(rule.minimum - 1), std::optional<std::string>());
                     }});
    forms.push_back({"far past", [] { return std::make_pair(std::string("99999999999999999999999"), std::optional<std::string>()); }});
    forms.push_back({"the top", [=] {
                       return std::make_pair(std::to_string(rule.maximum), std::optional<std::string>(std::to_string(rule.maximum)));
                     }});
    forms.push_back({"the bottom", [=] {
                       return std::make_pair(std::to_string(rule.minimum), std::optional<std::string>(std::to_string(rule.minimum)));
                     }});
  }
  if (rule.kind == ValueKind::Revision && plain) {
    const std::string same = *plain;
    const size_t dot = same.find('.');
    forms.push_back({"leading zeros", [=] {
                       return std::make_pair("0" + same.substr(0, dot) + ".0" + same.substr(dot + 1), std::optional<std::string>(same));
                     }});
    forms.push_back({"three parts", [=] { return std::make_pair(same + ".0", std::optional<std::string>()); }});
    forms.push_back({"two dots", [=] { return std::make_pair(same.substr(0, dot) + ".." + same.substr(dot + 1), std::optional<std::string>()); }});
    forms.push_back({"one part", [=] { return std::make_pair(same.substr(0, dot), std::optional<std::string>()); }});
    forms.push_back({"hex part", [=] { return std::make_pair("0x" + same, std::optional<std::string>()); }});
    forms.push_back({"minor past", [=] { return std::make_pair(same.substr(0, dot) + ".1000", std::optional<std::string>()); }});
  }
  if (rule.kind == ValueKind::Boolean) {
    forms.push_back({"capitals", [] { return std::make_pair(std::string("TRUE"), std::optional<std::string>()); }});
    forms.push_back({"leading zero", [] { return std::make_pair(std::string("01"), std::optional<std::string>()); }});
    forms.push_back({"yes", [] { return std::make_pair(std::string("yes"), std::optional<std::string>()); }});
    forms.push_back({"true", [] { return std::make_pair(std::string("true"), std::optional<std::string>("1")); }});
    forms.push_back({"false", [] { return std::make_pair(std::string("false"), std::optional<std::string>("0")); }});
  }
  if (rule.kind == ValueKind::Bytes) {
    forms.push_back({"odd digit", [&] { return std::make_pair(value + "0", std::optional<std::string>()); }});
    forms.push_back({"upper case", [&] {
                       std::string upper = value;
                       for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                       return std::make_pair(upper, std::optional<std::string>(value));
                     }});
    forms.push_back({"no blanks", [&] {
                       std::string packed;
                       for (const char c : value) if (c != ' ') packed += c;
                       return std::make_pair(packed, std::optional<std::string>(value));
                     }});
    forms.push_back({"hex prefix", [&] { return std::make_pair("0x" + value, std::optional<std::string>()); }});
  }
  if (rule.kind == ValueKind::IntegerList) {
    forms.push_back({"blanks for commas", [&] {
                       std::string spaced = value;
                       for (char& c : spaced) if (c == ',') c = ' ';
                       return std::make_pair(spaced, std::optional<std::string>(value));
                     }});
    forms.push_back({"semicolons", [&] {
                       std::string other = value;
                       for (char& c : other) if (c == ',') c = ';';
                       return std::make_pair(other + ";1", std::optional<std::string>());
                     }});
    forms.push_back({"a word in it", [&] { return std::make_pair(value + ",x", std::optional<std::string>()); }});
  }
  const Form& form = forms[random() % forms.size()];
  name = form.name;
  return form.make();
}

// Every element of the tree, in document order.
inline void CollectElements(EditElement& element, std::vector<EditElement*>& all) {
  if (!element.raw.empty()) return;
  all.push_back(&element);
  for (EditElement& child : element.children) CollectElements(child, all);
}

inline AttributeRule RuleOf(const EditGrammar& grammar, const std::string& element, const std::string& attribute) {
  const auto rules = grammar.find(element);
  if (rules == grammar.end()) return {};
  const auto rule = rules->second.find(attribute);
  return rule == rules->second.end() ? AttributeRule{} : rule->second;
}

// One edit of `base`.
inline DrawnEdit DrawEdit(const EditElement& base, const EditGrammar& grammar, std::mt19937& random) {
  const std::string original = WriteDocument(base);
  for (;;) {
    EditElement root = base;
    std::vector<EditElement*> all;
    CollectElements(root, all);
    EditElement& target = *all[random() % all.size()];
    DrawnEdit edit;
    switch (random() % 10) {
      case 0: {  // its children in another order
        if (target.children.size() < 2) continue;
        std::shuffle(target.children.begin(), target.children.end(), random);
        edit.kind = "reorder";
        if (!target.ordered) edit.sameAs = original;
        break;
      }
      case 1: {  // a child given twice, alike
        if (target.children.empty()) continue;
        const size_t at = random() % target.children.size();
        target.children.insert(target.children.begin() + static_cast<std::ptrdiff_t>(at), target.children[at]);
        edit.kind = "repeat";
        if (!target.ordered) edit.sameAs = original;
        break;
      }
      case 2: {  // a child given twice, the second with a value of its own: no one meaning, refused
        if (target.children.empty()) continue;
        const size_t at = random() % target.children.size();
        EditElement copy = target.children[at];
        std::vector<size_t> values;
        for (size_t i = 0; i < copy.attributes.size(); ++i) {
          const AttributeRule rule = RuleOf(grammar, copy.name, copy.attributes[i].first);
          if (!rule.key && rule.kind == ValueKind::Integer && PlainForm(rule.kind, copy.attributes[i].second)) values.push_back(i);
        }
        bool keyed = false;
        for (const auto& attribute : copy.attributes) keyed = keyed || RuleOf(grammar, copy.name, attribute.first).key;
        if (values.empty() || !keyed) continue;
        auto& [name, value] = copy.attributes[values[random() % values.size()]];
        const AttributeRule rule = RuleOf(grammar, copy.name, name);
        const int64_t number = std::stoll(*PlainForm(rule.kind, value));
        value = std::to_string(number < rule.maximum ? number + 1 : number - 1);
        copy.marked = true;
        target.children.insert(target.children.begin() + static_cast<std::ptrdiff_t>(at + 1), copy);
        edit.kind = "repeat changed";
        edit.mustRefuse = true;
        break;
      }
      case 3: {  // a child missing: a text of its own meaning
        if (target.children.empty()) continue;
        target.children.erase(target.children.begin() + static_cast<std::ptrdiff_t>(random() % target.children.size()));
        edit.kind = "remove";
        break;
      }
      case 4: {  // an element of its own before, between or after the children
        EditElement own;
        own.name = random() % 2 ? "Extra" : target.name;
        own.attributes = {{"a", "1"}};
        own.marked = true;
        const size_t at = random() % (target.children.size() + 1);
        if (own.name == target.name && target.children.empty()) own.name = "Extra";
        target.children.insert(target.children.begin() + static_cast<std::ptrdiff_t>(at), own);
        edit.kind = at == 0 ? "own element before" : at + 1 == target.children.size() ? "own element after"
                                                                                        : "own element between";
        edit.mustRefuse = true;
        break;
      }
      case 5: {  // an attribute of its own
        target.attributes.insert(target.attributes.begin() + static_cast<std::ptrdiff_t>(random() % (target.attributes.size() + 1)),
                                 {"extra", "1"});
        target.marked = true;
        edit.kind = "own attribute";
        edit.mustRefuse = true;
        break;
      }
      case 6:
      case 7: {  // a value in another form
        if (target.attributes.empty()) continue;
        auto& [name, value] = target.attributes[random() % target.attributes.size()];
        const AttributeRule rule = RuleOf(grammar, target.name, name);
        std::string form;
        const auto [text, means] = OtherForm(rule, value, random, form);
        edit.kind = "form " + form;
        if (means) {
          std::string saved = value;
          value = *means;
          edit.sameAs = WriteDocument(root);
          value = saved;
        } else if (rule.kind != ValueKind::Text && rule.kind != ValueKind::Choice) {
          edit.mustRefuse = true;
          target.marked = true;
        }
        value = text;
        break;
      }
      default: {  // a comment, an instruction, CDATA or text among the children
        static const std::pair<const char*, const char*> kMarkup[] = {{"comment", "<!-- a comment, <Param n=\"1\"/> -->"},
                                                                      {"instruction", "<?edit step=\"1\"?>"},
                                                                      {"cdata", "<![CDATA[<x/>]]>"},
                                                                      {"text", "some text"}};
        const auto& [kind, markup] = kMarkup[random() % std::size(kMarkup)];
        EditElement raw;
        raw.raw = markup;
        target.children.insert(target.children.begin() + static_cast<std::ptrdiff_t>(random() % (target.children.size() + 1)), raw);
        edit.kind = kind;
        if (edit.kind == "comment" || edit.kind == "instruction") {
          edit.sameAs = original;
        } else {
          edit.mustRefuse = true;
          target.marked = true;
        }
        break;
      }
    }
    edit.text = WriteDocument(root, &edit.lineNames, &edit.line, &edit.lastLine, &edit.lineWithin);
    return edit;
  }
}

// The line a refusal names ("line N" first in it), 0 when none.
inline long RefusalLine(const std::string& error) {
  const size_t at = error.find("line ");
  if (at == std::string::npos) return 0;
  long line = 0;
  for (size_t i = at + 5; i < error.size() && error[i] >= '0' && error[i] <= '9'; ++i) line = line * 10 + (error[i] - '0');
  return line;
}

// Whether a refusal names the element of the given name, in the reader's own way of naming one.
using ElementNamed = std::function<bool(const std::string& error, const std::string& element)>;

// The way the network and drive file readers name an element: "<Name".
inline bool NamedAsTag(const std::string& error, const std::string& element) {
  return error.find("<" + element) != std::string::npos;
}

// Empty when the refusal names the place the edit requires: a line, the element there (by its name, as `named`
// finds it; for the line of a comment, instruction, CDATA or text, the element it stands in), and for an edit
// refused where it stands a line of that element; else what is wrong.
inline std::string JudgeRefusal(const DrawnEdit& edit, const std::string& error,
                                const ElementNamed& named = NamedAsTag) {
  const long line = RefusalLine(error);
  const size_t at = static_cast<size_t>(line);
  const bool known = line > 0 && at < edit.lineNames.size();
  const std::string element = !known                            ? std::string()
                              : !edit.lineNames[at].empty()    ? edit.lineNames[at]
                              : at < edit.lineWithin.size()     ? edit.lineWithin[at]
                                                                : std::string();
  if (element.empty()) return "the refusal names no line of an element: " + error;
  if (!named(error, element))
    return "the refusal names line " + std::to_string(line) + " but not its element <" + element + ">: " + error;
  if (edit.mustRefuse && edit.line != 0 && (line < edit.line || line > edit.lastLine))
    return "the refusal names line " + std::to_string(line) + ", not the edit's element (lines " +
           std::to_string(edit.line) + "-" + std::to_string(edit.lastLine) + "): " + error;
  return {};
}

// What reads an edited text: its meaning as text, or nothing with the reason in `error`.
using MeaningReader = std::function<std::optional<std::string>(const std::string& text, std::string& error)>;

// The verdict on one edit, empty where it holds: refused with its place named, or taken with the meaning it must
// have (the same as `sameAs` where the edit names one). `taken` says which of the two the reader did.
inline std::string JudgeEdit(const DrawnEdit& edit, const MeaningReader& read, bool& taken,
                             const ElementNamed& named = NamedAsTag) {
  std::string error;
  const std::optional<std::string> meaning = read(edit.text, error);
  taken = meaning.has_value();
  if (!meaning) return JudgeRefusal(edit, error, named);
  if (edit.mustRefuse) return "taken, though it has no one meaning";
  if (!edit.sameAs) return {};
  std::string expectedError;
  const std::optional<std::string> expected = read(*edit.sameAs, expectedError);
  if (!expected) return "taken, though the text it must mean is refused (" + expectedError + ")";
  if (*expected != *meaning) return "taken with another meaning:\n" + *meaning + "\nrather than\n" + *expected;
  return {};
}

// Tally of the edits a property ran: per kind, how many were taken and how many refused.
struct EditTally {
  std::map<std::string, std::pair<int, int>> byKind;  // kind -> (taken, refused)
  void Count(const std::string& kind, bool taken) { (taken ? byKind[kind].first : byKind[kind].second) += 1; }
  std::string Text() const {
    std::string text;
    int taken = 0, refused = 0;
    for (const auto& [kind, counts] : byKind) {
      text += "  " + kind + ": " + std::to_string(counts.first) + " taken, " + std::to_string(counts.second) + " refused\n";
      taken += counts.first;
      refused += counts.second;
    }
    return "edits: " + std::to_string(taken) + " taken, " + std::to_string(refused) + " refused\n" + text;
  }
};

// How many edits a property runs: the number the environment variable `setting` gives, else `fallback`.
inline int EditCount(const char* setting, int fallback) {
  const char* given = std::getenv(setting);
  return given != nullptr ? std::atoi(given) : fallback;
}

// Draws `count` edits, of each base in turn, and judges each with `read`, counting them in `tally`: what went wrong
// with each edit that failed (its number, kind, fault and text), at most 20.
inline std::vector<std::string> RunEdits(const std::vector<EditElement>& bases, const EditGrammar& grammar,
                                         const MeaningReader& read, int count, EditTally& tally,
                                         const ElementNamed& named = NamedAsTag) {
  std::vector<std::string> faults;
  std::mt19937 random(158);
  for (int i = 0; i < count && faults.size() < 20; ++i) {
    const DrawnEdit edit = DrawEdit(bases[static_cast<size_t>(i) % bases.size()], grammar, random);
    bool taken = false;
    const std::string fault = JudgeEdit(edit, read, taken, named);
    tally.Count(edit.kind, taken);
    if (!fault.empty())
      faults.push_back("edit " + std::to_string(i) + " (" + edit.kind + "): " + fault + "\n" + edit.text);
  }
  return faults;
}

}  // namespace testsupport
