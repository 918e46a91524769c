// The readable listing of a registry subtree (kpl::test::dumpRegistry).
#include <cstdio>

#include "kpl/base/errors.h"

#include "kpl/base/utf.h"
#include "kpl/reg/registry.h"
#include "kpl/test/registry.h"
#include "reg/keyhandle.h"
#include "reg/names.h"

namespace kpl::reg {
namespace {

std::string Hex(const std::vector<uint8_t>& data) {
  std::string out;
  // Room for the separating space, two digits and the terminator.
  char byte[4];
  for (uint8_t b : data) {
    snprintf(byte, sizeof byte, out.empty() ? "%02x" : " %02x", b);
    out += byte;
  }
  return out;
}

// Escapes while the text is still UTF-16 and converts it afterwards. Control characters become \x
// and two digits, so a tab prints as \x09 and a value never breaks its line.
std::string Quoted(std::u16string_view text) {
  std::u16string escaped;
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') {
      escaped += u'\\';
      escaped += c;
    } else if (c < 0x20) {
      char code[8];
      snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned>(c));
      // The code is four characters long, as c < 0x20 always gives two digits.
      escaped.append(code, code + 4);
    } else {
      escaped += c;
    }
  }
  return "\"" + Utf8FromUtf16(escaped) + "\"";
}

// Joins byte pairs with the low byte first: 41 00 becomes 0x0041. An odd last byte would be
// dropped, so callers check for an even size first.
std::u16string Units(const std::vector<uint8_t>& data) {
  std::u16string text(data.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return text;
}

std::string TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: {
      char name[24];
      snprintf(name, sizeof name, "REG_0x%X", static_cast<unsigned>(type));
      return name;
    }
  }
}

// The data in the form its type suggests; "hex: .." when it does not have that form.
std::string DataText(const Value& v) {
  const std::vector<uint8_t>& d = v.data;
  bool even = d.size() % 2 == 0;
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && even) {
    std::u16string text = Units(d);
    // Removes one terminator only, so a text prints the same whether stored with or without it;
    // further nulls show as \x00.
    if (!text.empty() && text.back() == 0) text.pop_back();
    return Quoted(text);
  }
  if (v.type == REG_MULTI_SZ && even) {
    std::u16string text = Units(d);
    // Drops at most two nulls, the end of the last string and the end of the list.
    for (int i = 0; i < 2 && !text.empty() && text.back() == 0; ++i) text.pop_back();
    std::string out;
    size_t start = 0;
    // "a", null, "b" prints as "a" "b". The <= lets an empty last string appear: "a" followed by
    // three nulls keeps one after the trimming and prints as "a" "".
    while (start <= text.size() && !text.empty()) {
      size_t end = std::min(text.find(u'\0', start), text.size());
      out += (out.empty() ? "" : " ") + Quoted(std::u16string_view(text).substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  char number[24];
  if (v.type == REG_DWORD && d.size() == 4) {
    // The top byte is made unsigned before the shift, as a value from 0x80 up would otherwise
    // reach the sign bit of an int.
    snprintf(number, sizeof number, "0x%08X", d[0] | d[1] << 8 | d[2] << 16 | static_cast<unsigned>(d[3]) << 24);
    return number;
  }
  if (v.type == REG_QWORD && d.size() == 8) {
    unsigned long long q = 0;
    for (int i = 7; i >= 0; --i) q = (q << 8) | d[i];
    snprintf(number, sizeof number, "0x%016llX", q);
    return number;
  }
  if (v.type == REG_BINARY || v.type == REG_NONE) return Hex(d);
  // Reached by texts of odd size, numbers of the wrong size and types without a form of their own.
  return "hex: " + Hex(d);
}

// Lists a key's values before its subkeys, each subkey under its full path. The default value
// shows as a bare @, while a value really named @ appears in quotes.
void DumpKey(const Key& key, const std::string& path, std::string& out) {
  out += path + "\n";
  for (const Value& v : key.values) {
    std::string data = DataText(v);
    out += "  " + (v.name.empty() ? std::string("@") : Quoted(v.name)) + " = " + TypeName(v.type) +
           (data.empty() ? "" : " " + data) + "\n";
  }
  for (const auto& child : key.subkeys) DumpKey(*child, path + "\\" + Utf8FromUtf16(child->name), out);
}

std::string FullPath(const Key& key) {
  // A root's id is its index in kRoots plus one, so id 1 is kRoots[0].
  if (key.parent == nullptr) return Utf8FromUtf16(kRoots[key.id - 1].name);
  return FullPath(*key.parent) + "\\" + Utf8FromUtf16(key.name);
}

}  // namespace
}  // namespace kpl::reg

namespace kpl::test {

// Answers an empty string when the handle, the path or the key cannot be resolved; the status from
// Read is dropped.
std::string dumpRegistry(HKEY root, std::u16string_view path) {
  using namespace kpl::reg;
  std::string out;
  // A string_view need not end in a null, which the c_str() below requires.
  std::u16string subKey(path);
  Store::Instance().Read([&](Txn& txn) -> LSTATUS {
    Key* base = nullptr;
    std::vector<std::u16string_view> components;
    if (ResolveKey(txn, root, base) != ERROR_SUCCESS || SplitKeyPath(subKey.c_str(), components) != ERROR_SUCCESS)
      return ERROR_FILE_NOT_FOUND;
    Key* key = txn.tree.FindPath(base, components);
    if (key != nullptr) DumpKey(*key, FullPath(*key), out);
    return ERROR_SUCCESS;
  });
  return out;
}

}  // namespace kpl::test
