// Creating documents by class id, loading texts and files, parse errors, and what loading never does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>

#include "InputScaling.h"
#include "xmltest.h"

namespace xmltest {
namespace {

using LoadTest = XmlTest;

// Runs the same checks for both class ids. Assigning `document` to the `IXMLDOMDocument2Ptr` asks
// the object for that interface, so a true `second` shows that it is supported.
TEST_F(LoadTest, BothDocumentClassesAreServedByTheSystemXmlLibraryWithoutRegistryEntries) {
  for (const CLSID& clsid : {CLSID_DOMDocument40, CLSID_DOMDocument}) {
    IXMLDOMDocumentPtr document;
    ASSERT_EQ(document.CreateInstance(clsid, nullptr, CLSCTX_SERVER), S_OK);
    IXMLDOMDocument2Ptr second = document;
    EXPECT_TRUE(second);
    // One identity whatever the interface it is reached through.
    IUnknown* viaFirst = nullptr;
    IUnknown* viaSecond = nullptr;
    // COM requires that asking for `IUnknown` gives the same pointer through every interface of
    // one object, so the two addresses can be compared directly.
    document->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaFirst));
    second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaSecond));
    EXPECT_EQ(viaFirst, viaSecond);
    // `QueryInterface` added a reference for each raw pointer, and no smart pointer holds them, so
    // both are given back by hand.
    viaFirst->Release();
    viaSecond->Release();
  }
  // The library must also be reachable by its file name and export `DllGetClassObject`, the entry
  // point through which COM gets class factories.
  HMODULE library = LoadLibraryW(u"msxml4.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_NE(GetProcAddress(library, "DllGetClassObject"), nullptr);
  FreeLibrary(library);
}

TEST_F(LoadTest, RegistrySeedingNamesTheLibraryWhoseVersionCallersReadBack) {
  // Registration has to come first, because the query below reads the entry that it writes.
  ASSERT_EQ(kpl::xml::RegisterXmlClasses(), ERROR_SUCCESS);
  // The way installation checks read it: the default value, the file name after the last backslash.
  WCHAR path[260] = {};
  // The size is passed in bytes, not characters: 260 two-byte characters make 520.
  LONG size = sizeof path;
  ASSERT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, u"CLSID\\{88d969c0-f192-11d4-a65f-0040963251e5}\\InProcServer32",
                           path, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(path), u"C:\\Windows\\System32\\msxml4.dll");
  double version = 0;
  // `wcsrchr` finds the last backslash and the `+ 1` steps past it, leaving `msxml4.dll`. The
  // format matches `msxml`, reads `4.` as 4.0 and stops at the `d`, so one value is converted.
  EXPECT_EQ(swscanf(wcsrchr(path, u'\\') + 1, "msxml%lf", &version), 1);
  EXPECT_GE(version, 4.0);
  // Created through the registry entry now, by the same built-in library.
  IXMLDOMDocument2Ptr document;
  EXPECT_EQ(document.CreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER), S_OK);
}

TEST_F(LoadTest, FreshDocumentHasTheDocumentedDefaults) {
  IXMLDOMDocument2Ptr document = NewDocument();
  // The flag starts as the opposite of the expected answer, so a call that returned `S_OK` without
  // writing it would be noticed.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(document->get_preserveWhiteSpace(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  _variant_t language;
  EXPECT_EQ(document->getProperty(_bstr_t("SelectionLanguage"), &language), S_OK);
  EXPECT_EQ(std::u16string(language.bstrVal), u"XPath");
  IXMLDOMElementPtr root;
  // A document without a root element answers `S_FALSE`, which `SUCCEEDED` counts as success.
  // Callers have to test for `S_OK` or check the pointer.
  EXPECT_EQ(document->get_documentElement(&root), S_FALSE);
  EXPECT_FALSE(root);
  EXPECT_EQ(XmlOf(document), "");
}

TEST_F(LoadTest, MalformedTextsFailWithAReasonAndLeaveAnEmptyDocument) {
  const char* const kMalformed[] = {
      "",                              // nothing
      "   ",                           // white space only
      "<a>",                           // unclosed
      "<a></b>",                       // mismatched
      "<a x='1' x='2'/>",              // duplicate attribute
      "<a/><b/>",                      // two document elements
      "text only",                     // no element
      "<a>&undefined;</a>",            // undeclared entity
      "<a><![CDATA[open</a>",          // unterminated CDATA
      "<p:a/>",                        // unbound prefix
      "<a>\x01</a>",                   // a character XML does not allow
  };
  for (const char* text : kMalformed) {
    // Each round starts from a document that already holds `<old/>`, so the checks for an empty
    // document at the end also prove that a failed load drops the former tree.
    IXMLDOMDocument2Ptr document = Load("<old/>");
    VARIANT_BOOL parsed = VARIANT_TRUE;
    // The failure is reported as `S_FALSE` and through `parsed`, not as an error HRESULT, so a
    // caller that tests only with `SUCCEEDED` would miss it.
    EXPECT_EQ(document->loadXML(_bstr_t(kpl::Utf16FromUtf8(text).c_str()), &parsed), S_FALSE) << text;
    EXPECT_EQ(parsed, VARIANT_FALSE) << text;
    IXMLDOMParseErrorPtr error;
    ASSERT_EQ(document->get_parseError(&error), S_OK);
    _bstr_t reason;
    error->get_reason(reason.GetAddress());
    EXPECT_GT(reason.length(), 0u) << text;
    // Zero is the code for no error, as the test of a successful load shows, so starting from it
    // makes an unwritten code fail the check.
    LONG code = 0;
    error->get_errorCode(&code);
    EXPECT_NE(code, 0) << text;
    IXMLDOMElementPtr root;
    EXPECT_EQ(document->get_documentElement(&root), S_FALSE) << text;
    EXPECT_EQ(XmlOf(document), "") << text;
  }
}

TEST_F(LoadTest, SuccessfulLoadClearsTheParseError) {
  IXMLDOMDocument2Ptr document = NewDocument();
  VARIANT_BOOL parsed;
  // This text is unclosed and fails, which leaves an error behind for the next load to clear.
  document->loadXML(_bstr_t("<a>"), &parsed);
  document->loadXML(_bstr_t("<a/>"), &parsed);
  IXMLDOMParseErrorPtr error;
  document->get_parseError(&error);
  // Starting from -1 means that the zero expected below must have been written by the call.
  LONG code = -1;
  error->get_errorCode(&code);
  EXPECT_EQ(code, 0);
}

TEST_F(LoadTest, DeclaredEncodingIsIgnoredForTextsThatAreAlreadyDecoded) {
  // Both declarations name an encoding other than UTF-8, while the letter is given as the UTF-8
  // bytes C3 A9. If ISO-8859-1 were applied to those bytes, they would read as two characters
  // instead of one.
  for (const char* text : {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xc3\xa9</a>",
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xc3\xa9</a>"}) {
    IXMLDOMDocument2Ptr document = Load(text);
    // The assertion ends the test if the load gave no root, before the lines below use it.
    ASSERT_TRUE(Root(document)) << text;
    EXPECT_EQ(TextOf(Root(document)), "\xc3\xa9") << text;
    EXPECT_EQ(XmlOf(document), "<a>\xc3\xa9</a>\r\n");  // no declaration in the serialisation
  }
}

TEST_F(LoadTest, PreserveWhiteSpaceDecidesWhetherBlankTextNodesExist) {
  // The text has blanks in three places: between elements, alone inside `<c>`, and alone inside
  // `<d>`, which asks for them to be kept. The `<b>` element has blanks around a letter.
  const std::string text = "<a>\n  <b> x </b>\n  <c>  </c>\n  <d xml:space='preserve'>  </d>\n</a>";
  IXMLDOMDocument2Ptr dropped = Load(text, false);
  IXMLDOMDocument2Ptr kept = Load(text, true);
  EXPECT_EQ(ChildCount(Root(dropped)), 3);  // b, c, d
  EXPECT_EQ(ChildCount(Root(kept)), 7);     // blank, b, blank, c, blank, d, blank
  IXMLDOMNodePtr first;
  Root(dropped)->get_firstChild(&first);
  EXPECT_EQ(NameOf(first), "b");
  Root(kept)->get_firstChild(&first);
  EXPECT_EQ(NameOf(first), "#text");
  // Text with something besides blanks stays as it is; xml:space="preserve" keeps blanks in any case.
  EXPECT_EQ(TextOf(SelectOne(dropped, "//b")), " x ");
  // With blanks dropped, `<c>` has no child left and is written as `<c/>` below, while `<d>` keeps
  // its text node.
  EXPECT_EQ(ChildCount(SelectOne(dropped, "//c")), 0);
  EXPECT_EQ(ChildCount(SelectOne(dropped, "//d")), 1);
  EXPECT_EQ(XmlOf(Root(dropped)), "<a><b> x </b><c/><d xml:space=\"preserve\">  </d></a>");
  // The expected result is the source itself up to `'preserve'`, followed by the rest with double
  // quotes, because the serialisation writes attribute values in double quotes. Everything else,
  // line breaks included, must come back unchanged.
  EXPECT_EQ(XmlOf(Root(kept)), text.substr(0, text.find("'preserve'")) + "\"preserve\">  </d>\n</a>");
}

// Gives each test a folder on the host that stands for the Windows drives: `C:\Data\ports.xml` is
// the file `C/Data/ports.xml` below `root.path()`. Tests can therefore prepare files with host
// calls and load them by their Windows paths.
class FileLoadTest : public XmlTest {
 protected:
  kpl::test::ScopedFileRoot root;
  // The folder must already exist, since `ofstream` does not create one. Binary mode keeps byte
  // order marks and encoded bytes as given, and the temporary stream closes at the end of the
  // statement, so the file is complete before a load opens it.
  void Write(const std::string& relative, const std::string& bytes) {
    std::ofstream(root.path() + "/" + relative, std::ios::binary) << bytes;
  }
};

TEST_F(FileLoadTest, FilesLoadByWindowsPathOrFileUrlAndReportMissingOnes) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  Write("C/Data/ports.xml", "\xef\xbb\xbf<a v='1'/>");  // with a byte order mark
  // Four spellings of one file: the plain path, one in another letter case, a file URL, and a URL
  // with an upper-case scheme and an escape, where `%70` stands for `p`.
  const char16_t* const kSources[] = {u"C:\\Data\\ports.xml", u"c:\\data\\PORTS.XML",
                                      u"file:///C:/Data/ports.xml", u"FILE:///C:/Data/%70orts.xml"};
  for (const char16_t* source : kSources) {
    IXMLDOMDocument2Ptr document = NewDocument();
    VARIANT_BOOL parsed = VARIANT_FALSE;
    EXPECT_EQ(document->load(_variant_t(source), &parsed), S_OK);
    EXPECT_EQ(parsed, VARIANT_TRUE);
    // The byte order mark at the start of the file must not turn up in the serialisation.
    EXPECT_EQ(XmlOf(document), "<a v=\"1\"/>\r\n");
  }
  IXMLDOMDocument2Ptr document = NewDocument();
  VARIANT_BOOL parsed = VARIANT_TRUE;
  // A missing file is reported like malformed text: `S_FALSE`, `parsed` set to false and a reason
  // in the parse error.
  EXPECT_EQ(document->load(_variant_t(u"C:\\Data\\missing.xml"), &parsed), S_FALSE);
  EXPECT_EQ(parsed, VARIANT_FALSE);
  IXMLDOMParseErrorPtr error;
  document->get_parseError(&error);
  _bstr_t reason;
  error->get_reason(reason.GetAddress());
  EXPECT_GT(reason.length(), 0u);
  // Paths that leave the root, URLs of other hosts and files that are no regular files are refused like
  // missing files (without waiting on a pipe).
  EXPECT_EQ(document->load(_variant_t(u"C:\\..\\..\\etc\\passwd"), &parsed), S_FALSE);
  EXPECT_EQ(document->load(_variant_t(u"file://server/share/ports.xml"), &parsed), S_FALSE);
  // The pipe is made through its host path and loaded through its Windows path. Nobody opens it
  // for writing, so an ordinary blocking open for reading would not return.
  ASSERT_EQ(mkfifo((root.path() + "/C/Data/pipe.xml").c_str(), 0600), 0);
  EXPECT_EQ(document->load(_variant_t(u"C:\\Data\\pipe.xml"), &parsed), S_FALSE);
  EXPECT_EQ(document->load(_variant_t(u"C:\\Data"), &parsed), S_FALSE);
}

TEST_F(FileLoadTest, FileEncodingComesFromTheFileItself) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  // Byte E9 is the letter é in ISO-8859-1. The check below expects its UTF-8 form C3 A9, which
  // shows that the declaration was followed for a file, unlike for a text passed to `loadXML`.
  Write("C/Data/latin.xml", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xe9</a>");
  // The length is given because the bytes contain zeros, at which a plain C string would end: two
  // bytes of mark and four characters of two bytes make 10.
  Write("C/Data/wide.xml", std::string("\xff\xfe<\0a\0/\0>\0", 10));  // UTF-16LE with byte order mark
  IXMLDOMDocument2Ptr document = NewDocument();
  VARIANT_BOOL parsed = VARIANT_FALSE;
  ASSERT_EQ(document->load(_variant_t(u"C:\\Data\\latin.xml"), &parsed), S_OK);
  EXPECT_EQ(TextOf(document), "\xc3\xa9");
  // The same document object is loaded again, so the result must hold the new file alone.
  ASSERT_EQ(document->load(_variant_t(u"C:\\Data\\wide.xml"), &parsed), S_OK);
  EXPECT_EQ(XmlOf(document), "<a/>\r\n");
}

TEST_F(FileLoadTest, SaveWritesTheSerialisationAsUtf8) {
  IXMLDOMDocument2Ptr document = Load("<a b='&quot;'>\xc3\xa9</a>");
  ASSERT_EQ(document->save(_variant_t(u"C:\\saved.xml")), S_OK);
  std::ifstream file(root.path() + "/C/saved.xml", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration. The file is read in binary, so the line ending can be compared exactly.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The value was given in single quotes and is written in double quotes, so the quotation mark
  // inside it must stay escaped as `&quot;`.
  EXPECT_EQ(bytes, "<a b=\"&quot;\">\xc3\xa9</a>\r\n");
  // Saving into a folder that does not exist has to be reported to the caller.
  EXPECT_NE(document->save(_variant_t(u"C:\\NoSuchFolder\\saved.xml")), S_OK);
}

// A save to a named pipe nobody reads is refused at once, not waited on, and the pipe stays a pipe.
TEST_F(FileLoadTest, SaveRefusesANamedPipeWithoutWaiting) {
  IXMLDOMDocument2Ptr document = Load("<a/>");
  const std::string pipe = root.path() + "/C/pipe.xml";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The save runs on its own thread so that the test can time its wait. The lambda uses `document`
  // by reference, which holds because `saved` is destroyed first and its destructor waits for the
  // thread.
  auto saved = std::async(std::launch::async, [&] { return document->save(_variant_t(u"C:\\pipe.xml")); });
  if (saved.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Without a reader, the destructor of `saved` would wait for the blocked save and the test
    // would hang instead of failing. A non-blocking open of the read end returns at once and lets
    // the writer's open complete.
    close(open(pipe.c_str(), O_RDONLY | O_NONBLOCK));  // lets the waiting writer go
    FAIL() << "the save waits on the pipe";
  }
  EXPECT_NE(saved.get(), S_OK);
  struct stat st {};
  // `lstat` describes the entry at the path itself, so a pipe that had been replaced by a regular
  // file or a link would be found out.
  ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(FileLoadTest, NoExternalResourceIsEverRead) {
  Write("C/secret.txt", "SECRET");
  Write("C/outside.dtd", "<!ENTITY leak 'SECRET'>");
  // The URLs carry the full host paths of files that exist, so a parser that followed them would
  // find the content.
  const std::string system = "file://" + root.path() + "/C/secret.txt";
  const std::string dtd = "file://" + root.path() + "/C/outside.dtd";
  // Four ways to refer to outside content: an external entity, an external DTD, a parameter entity
  // that pulls in a DTD, and an XInclude element.
  const std::string kDocuments[] = {
      "<!DOCTYPE a [<!ENTITY e SYSTEM '" + system + "'>]><a>&e;</a>",
      "<!DOCTYPE a SYSTEM '" + dtd + "'><a>&leak;</a>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM '" + dtd + "'> %p;]><a>&leak;</a>",
      "<a xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='" + system + "' parse='text'/></a>",
  };
  for (const std::string& text : kDocuments) {
    IXMLDOMDocument2Ptr document = NewDocument();
    VARIANT_BOOL parsed = VARIANT_FALSE;
    // The result is left unchecked on purpose, since refusing the text and loading it without the
    // outside content are both acceptable. The file name in the texts is lower case, so it cannot
    // match `SECRET`.
    document->loadXML(_bstr_t(kpl::Utf16FromUtf8(text).c_str()), &parsed);
    EXPECT_EQ(XmlOf(document).find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(TextOf(document).find("SECRET"), std::string::npos) << text;
  }
}

TEST_F(LoadTest, InternalEntitiesStayReferencesAndCannotBlowUp) {
  std::string text = "<!DOCTYPE a [<!ENTITY e0 'lol'>";
  // Each entity is ten references to the one before it: `e1` stands for 10 times `lol`, `e2` for
  // 100 times. Fully expanded, `e9` would be 1,000,000,000 times three characters.
  for (int i = 1; i < 10; ++i)
    text += "<!ENTITY e" + std::to_string(i) + " '" + [&] {
      std::string ten;
      for (int k = 0; k < 10; ++k) ten += "&e" + std::to_string(i - 1) + ";";
      return ten;
    }() + "'>";
  text += "]><a>&e9;</a>";
  IXMLDOMDocument2Ptr document = NewDocument();
  VARIANT_BOOL parsed = VARIANT_FALSE;
  document->loadXML(_bstr_t(text.c_str()), &parsed);
  // Whether libxml2 accepts the declarations or not, nothing is expanded: the document stays small.
  EXPECT_LT(XmlOf(document).size(), 100u);
  EXPECT_LT(TextOf(document).size(), 100u);
}

TEST_F(LoadTest, HugeInputIsRefusedAndDeepNestingFailsCleanly) {
  const UINT kLength = 33 * 1024 * 1024;
  // With a null source, `SysAllocStringLen` reserves the characters without filling them, so the
  // fill below is needed before the text is used.
  BSTR big = SysAllocStringLen(nullptr, kLength);
  std::fill(big, big + kLength, u'x');
  std::copy_n(u"<a>", 3, big);
  IXMLDOMDocument2Ptr document = NewDocument();
  VARIANT_BOOL parsed = VARIANT_TRUE;
  EXPECT_EQ(document->loadXML(big, &parsed), S_FALSE);
  // The caller keeps ownership of a BSTR passed as an input argument, so it is freed here.
  SysFreeString(big);
  EXPECT_EQ(parsed, VARIANT_FALSE);
  // Builds well-formed text of a given depth; depth 2 gives `<a><a></a></a>`. A refusal therefore
  // comes from the depth and not from a missing end tag.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  // The accepted depth ends somewhere between 200 and 300. The last call checks that extreme depth
  // is still an ordinary `S_FALSE` and does not exhaust the stack.
  EXPECT_EQ(document->loadXML(_bstr_t(nested(200).c_str()), &parsed), S_OK);
  EXPECT_EQ(document->loadXML(_bstr_t(nested(300).c_str()), &parsed), S_FALSE);
  EXPECT_EQ(document->loadXML(_bstr_t(nested(100000).c_str()), &parsed), S_FALSE);
}

// An element crowded with attributes is refused before it is parsed, at its line and position; what looks like
// an attribute inside a quoted value, a comment, a CDATA section or an instruction is not counted.
TEST_F(FileLoadTest, ElementsCrowdedWithAttributesAreRefusedWhereTheyStand) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  // Builds attributes with distinct names, so that no text fails for a duplicate; a count of 2
  // gives ` a0='0' a1='1'`. The leading blank lets the result follow a tag name directly.
  auto attributes = [](size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    return text;
  };
  // Each of the three parts holds 3000 equal signs, well over the limit of 1024, so a check that
  // merely counted them would refuse the document.
  const std::string noise = "<!--" + std::string(3000, '=') + "--><![CDATA[" + std::string(3000, '=') + "]]><?p " +
                            std::string(3000, '=') + "?>";
  struct Case {
    const char* what;
    std::string bytes;
    bool parses;
    LONG line, position;
  };
  const Case cases[] = {
      {"as many as allowed", "<r" + attributes(1024) + "/>", true, 0, 0},
      {"one more than allowed", "<r>\n  <e" + attributes(1025) + "/></r>", false, 2, 3},
      {"equal signs in values", "<r v='" + std::string(3000, '=') + "' w=\"=>=\"/>", true, 0, 0},
      {"equal signs in comments, CDATA and instructions", "<r>" + noise + "</r>", true, 0, 0},
      {"UTF-16 with a byte order mark", "", false, 1, 1},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    // Empty bytes mark the UTF-16 case, which is built here because its text contains zero bytes.
    if (bytes.empty()) {  // the crowded element in UTF-16LE
      bytes = "\xff\xfe";
      // The text is plain ASCII, so adding a zero after each character makes valid UTF-16LE. The
      // expected position of 1 shows that the byte order mark does not count as a character.
      for (char ch : "<r" + attributes(1025) + "/>") bytes += std::string{ch, '\0'};
    }
    Write("C/Data/crowded.xml", bytes);
    IXMLDOMDocument2Ptr document = NewDocument();
    VARIANT_BOOL parsed = VARIANT_FALSE;
    EXPECT_EQ(document->load(_variant_t(u"C:\\Data\\crowded.xml"), &parsed), c.parses ? S_OK : S_FALSE) << c.what;
    if (c.parses) continue;
    IXMLDOMParseErrorPtr error;
    ASSERT_EQ(document->get_parseError(&error), S_OK);
    _bstr_t reason;
    LONG line = 0, position = 0;
    error->get_reason(reason.GetAddress());
    error->get_line(&line);
    error->get_linepos(&position);
    // Checking the wording makes sure that the refusal is for the number of attributes and not for
    // some other parse error.
    EXPECT_NE(Narrow(reason).find("more than 1024 attributes"), std::string::npos) << c.what << ": " << Narrow(reason);
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_EQ(position, c.position) << c.what;
  }
}

// Reading is linear in the input, however its attributes stand: sixteen times the attributes is about sixteen
// times the work, where libxml2 alone takes the square of that for attributes on one element.
TEST_F(FileLoadTest, ReadingGrowsLinearlyWithTheAttributes) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  // Zero puts all the attributes on the root, and 100 spreads them over elements that stay within
  // the limit.
  for (size_t perElement : {size_t{0}, size_t{100}}) {
    const double ratio = testsupport::SixteenfoldInputRatio([&](size_t count) {
      Write("C/Data/many.xml", testsupport::AttributeDocument("r", "e", count, perElement));
      IXMLDOMDocument2Ptr document = NewDocument();
      VARIANT_BOOL parsed = VARIANT_FALSE;
      document->load(_variant_t(u"C:\\Data\\many.xml"), &parsed);
      // The crowded root must be refused and the spread document must load, so both the path that
      // refuses and the path that parses are measured.
      EXPECT_EQ(parsed, perElement != 0 ? VARIANT_TRUE : VARIANT_FALSE);
    });
    EXPECT_LT(ratio, testsupport::kLinearGrowthLimit) << (perElement == 0 ? "all on the root" : "100 to an element");
  }
}

}  // namespace
}  // namespace xmltest
