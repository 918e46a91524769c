// Loading documents from texts and files, and saving them. Parsing never reaches outside the input: no
// network, no DTD or entity loading (libxml2's external loader refuses everything), no entity
// substitution; input is bounded in size and libxml2's own depth and length limits stay on.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>

#include "kpl/base/utf.h"
#include "kpl/fs/pathmap.h"
#include "kpl/fs/wholefile.h"
#include "xml/attribute_count.h"
#include "xml/document.h"
#include "xml/serialize.h"

namespace kpl::xml {
namespace {

// Larger inputs are refused before parsing.
constexpr size_t kMaxDocumentBytes = 32u * 1024u * 1024u;
constexpr LONG kParseFailed = static_cast<LONG>(0xC00CE500);  // the code of every parse failure here
constexpr char16_t kNotFound[] = u"The system cannot locate the object specified.";

void IgnoreError(void*, xmlErrorPtr) {}

struct ParserDeleter {
  void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};

std::u16string ReasonOf(const xmlError* error) {
  if (error == nullptr || error->message == nullptr) return u"The document is not well-formed.";
  std::string message = error->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return kpl::Utf16FromUtf8(message);
}

bool IsBlankText(const xmlNode* node) {
  for (const xmlChar* c = node->content; c != nullptr && *c != 0; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
  return true;
}

// Without preserveWhiteSpace, text nodes of white space only are dropped (xml:space="preserve" keeps them).
void DropBlankTexts(xmlDocPtr doc) {
  std::vector<xmlNodePtr> blanks;
  ForEachInSubtree(reinterpret_cast<xmlNodePtr>(doc), [&blanks](xmlNodePtr node) {
    if (node->type == XML_TEXT_NODE && node->parent != nullptr && node->parent->type == XML_ELEMENT_NODE &&
        IsBlankText(node) && xmlNodeGetSpacePreserve(node->parent) != 1)
      blanks.push_back(node);
    return true;
  });
  for (xmlNodePtr blank : blanks) {
    xmlUnlinkNode(blank);
    xmlFreeNode(blank);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "file:" URL becomes a path: "file:///C:/a%20b/x.xml" is "C:\a b\x.xml"; one that names a host
// instead of a drive becomes a network path, which the file mapping refuses. Other texts are paths already.
std::u16string PathOfSource(std::u16string_view source) {
  const std::string text = kpl::Utf8FromUtf16(source);
  if (text.size() < 5 || strncasecmp(text.c_str(), "file:", 5) != 0) return std::u16string(source);
  size_t i = 5;
  while (i < text.size() && text[i] == '/') ++i;
  std::string path;
  for (; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      path += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      path += text[i] == '/' ? '\\' : text[i];
    }
  }
  const bool hasDrive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
  return kpl::Utf16FromUtf8(hasDrive ? path : "\\\\" + path);
}

// The bytes of a file, at most kMaxDocumentBytes + 1 of them. 0 or a Win32 error code.
DWORD ReadFileBytes(std::u16string_view windowsPath, std::string& bytes) {
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(windowsPath);
  if (!mapped) return mapped.error;
  if (!mapped.exists) return mapped.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  // Not blocking: a FIFO put in the file's place must not hang the load (it is refused below).
  const int fd = ::open(mapped.posix.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return ERROR_ACCESS_DENIED;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      ::close(fd);
      return ERROR_READ_FAULT;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > kMaxDocumentBytes) break;
  }
  ::close(fd);
  return 0;
}

// A document is saved whole: a kill while it is written leaves the old file or the new one (a device such as
// NUL's /dev/null is written to); a file not written is journalled with its path and the reason.
DWORD WriteFileBytes(std::u16string_view windowsPath, const std::string& bytes) {
  return kpl::fs::ReplaceWholeFile(windowsPath, bytes, 0644);
}

}  // namespace

bool TooLarge(size_t characters) { return characters > kMaxDocumentBytes; }

void FailTooLarge(DocumentData& data, const std::u16string& url) {
  FailLoad(data, kParseFailed, u"The document is too large.", url);
}

void FailLoad(DocumentData& data, LONG code, const std::u16string& reason, const std::u16string& url) {
  data.ReplaceTree(NewEmptyTree(data));
  data.parseResult = ParseResult{};
  data.parseResult.errorCode = code;
  data.parseResult.reason = reason;
  data.parseResult.url = url;
}

bool LoadTree(DocumentData& data, const std::string& bytes, bool decodedText, const std::u16string& url) {
  EnsureLibxml();
  if (TooLarge(bytes.size())) {
    FailTooLarge(data, url);
    return false;
  }
  // Refused before libxml2 sees it: an element crowded with attributes costs it time in their square.
  if (const CrowdedElement crowded = FindCrowdedElement(bytes, kMaxAttributesPerElement); crowded.found) {
    FailLoad(data, kParseFailed,
             u"An element holds more than " + kpl::Utf16FromUtf8(std::to_string(kMaxAttributesPerElement)) +
                 u" attributes; no document read here has that many.",
             url);
    data.parseResult.line = static_cast<LONG>(crowded.line);
    data.parseResult.linePosition = static_cast<LONG>(crowded.column);
    return false;
  }
  std::unique_ptr<xmlParserCtxt, ParserDeleter> parser(xmlNewParserCtxt());
  if (parser == nullptr) {
    FailLoad(data, E_OUTOFMEMORY, u"Out of memory.", url);
    return false;
  }
  parser->sax->serror = IgnoreError;  // the failure is the result; nothing goes to stderr
  int options = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_BIG_LINES;
  if (decodedText) options |= XML_PARSE_IGNORE_ENC;
  xmlDocPtr doc = xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                    decodedText ? "UTF-8" : nullptr, options);
  if (doc == nullptr || !parser->wellFormed || !parser->nsWellFormed || xmlDocGetRootElement(doc) == nullptr) {
    const xmlError* error = xmlCtxtGetLastError(parser.get());
    if (doc != nullptr) xmlFreeDoc(doc);
    FailLoad(data, kParseFailed, ReasonOf(error), url);
    if (error != nullptr) {
      data.parseResult.line = error->line;
      data.parseResult.linePosition = error->int2;
    }
    return false;
  }
  ForgetIds(doc);
  if (!data.preserveWhiteSpace) DropBlankTexts(doc);
  data.ReplaceTree(doc);
  data.parseResult = ParseResult{};
  data.parseResult.url = url;
  return true;
}

bool LoadFileTree(DocumentData& data, const std::u16string& url) {
  std::string bytes;
  if (DWORD error = ReadFileBytes(PathOfSource(url), bytes)) {
    FailLoad(data, HRESULT_FROM_WIN32(error), kNotFound, url);
    return false;
  }
  return LoadTree(data, bytes, false, url);
}

STDMETHODIMP DocumentObject::load(VARIANT source, VARIANT_BOOL* success) {
  Enter();
  if (success != nullptr) *success = VARIANT_FALSE;
  if (source.vt != VT_BSTR) return E_INVALIDARG;
  const bool parsed = LoadFileTree(data(), std::u16string(kpl::com::BstrView(source.bstrVal)));
  if (success != nullptr) *success = parsed ? VARIANT_TRUE : VARIANT_FALSE;
  return parsed ? S_OK : S_FALSE;
}

STDMETHODIMP DocumentObject::save(VARIANT destination) {
  Enter();
  if (destination.vt != VT_BSTR) return E_INVALIDARG;
  const DWORD error =
      WriteFileBytes(PathOfSource(kpl::com::BstrView(destination.bstrVal)), SerializeNode(node()));
  return error == 0 ? S_OK : HRESULT_FROM_WIN32(error);
}

}  // namespace kpl::xml
