// The XML utility functions: document configuration, loading, typed attributes, appending, finding.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "PVComponents/DOMUtility.h"
#include "kpl/kpllog.h"
#include "kpl/kpltest.h"

namespace {

// Each test starts with an in-memory registry, an empty log and COM initialised. Planted faults
// are cleared at the end, so one that was not used up cannot reach the next test.
class DomUtilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::clearKplLog();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    kpl::test::faults().clear();
  }

  // The document element of a text loaded through the utility.
  static IXMLDOMElementPtr Element(const char16_t* xml) {
    IXMLDOMDocument2Ptr document;
    // An EXPECT, because the fatal ASSERT macros work only in functions that return void.
    EXPECT_EQ(DOMUtility::LoadXmlText(document, xml), S_OK);
    IXMLDOMElementPtr root;
    document->get_documentElement(&root);
    return root;
  }
  static std::u16string XmlOf(IXMLDOMNode* node) {
    _bstr_t xml;
    node->get_xml(xml.GetAddress());
    return std::u16string(kpl::com::BstrView(xml.GetBSTR()));
  }
  // The messages logged since the test began, each with its source and function checked.
  static std::vector<std::u16string> Logged() {
    // Reads the log without emptying it, so a test that wants the messages of a single call clears
    // the log first.
    std::vector<std::u16string> messages;
    for (const auto& entry : kpl::test::kplLogEntries()) {
      EXPECT_EQ(entry.sourceFile, u"DOMUtility");
      EXPECT_TRUE(entry.function.starts_with(u"DOMUtility::"));
      EXPECT_EQ(entry.level, 0);
      messages.push_back(entry.message);
    }
    return messages;
  }
};

TEST_F(DomUtilityTest, CreatedDocumentsHaveTheFixedConfiguration) {
  IXMLDOMDocument2Ptr document;
  DOMUtility::CreateDocument(document);
  ASSERT_TRUE(document);
  VARIANT_BOOL flag = VARIANT_FALSE;
  document->get_preserveWhiteSpace(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  document->get_validateOnParse(&flag);
  EXPECT_EQ(flag, VARIANT_FALSE);
  document->get_async(&flag);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // A second creation replaces the document.
  IXMLDOMDocument2Ptr first = document;
  // The first pointer still holds the old document, so its address cannot be reused and the
  // comparison below is meaningful.
  DOMUtility::CreateDocument(document);
  EXPECT_NE(static_cast<IXMLDOMDocument2*>(first), static_cast<IXMLDOMDocument2*>(document));
}

TEST_F(DomUtilityTest, FailedCreationLeavesNullAndRaisesEPointer) {
  IXMLDOMDocument2Ptr document;
  // The pointer has to hold a document before the failure; otherwise the final check could not
  // tell a cleared pointer from one never set.
  DOMUtility::CreateDocument(document);
  kpl::test::failNextCreate(CLSID_DOMDocument40, E_OUTOFMEMORY);
  try {
    DOMUtility::CreateDocument(document);
    FAIL() << "no error raised";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_POINTER);
  }
  EXPECT_FALSE(document);
}

TEST_F(DomUtilityTest, LoadXmlTextAnswersWhetherTheTextParsed) {
  IXMLDOMDocument2Ptr document;
  EXPECT_EQ(DOMUtility::LoadXmlText(document, u"<a>\n  <b/>\n</a>"), S_OK);
  IXMLDOMElementPtr root;
  document->get_documentElement(&root);
  EXPECT_EQ(XmlOf(root), u"<a>\n  <b/>\n</a>");  // white space is kept
  // The failed load must not leave the tree of the earlier text behind: the same pointer now leads
  // to a document without a root, which the DOM reports as S_FALSE.
  EXPECT_EQ(DOMUtility::LoadXmlText(document, u"<a><b></a>"), E_FAIL);
  ASSERT_TRUE(document);  // a fresh, empty document
  EXPECT_EQ(document->get_documentElement(&root), S_FALSE);
  EXPECT_EQ(DOMUtility::LoadXmlText(document, nullptr), E_FAIL);
}

TEST_F(DomUtilityTest, NumbersAreReadFromTheStartOfTheValue) {
  IXMLDOMElementPtr element =
      Element(u"<a n1='12abc' n2='abc' n3='' n4=' -7' big='9000000000' f1='1.5' f2='2,5' f3='x'/>");
  struct Case {
    const char16_t* name;
    bool read;
    LONG value;
    bool logged;
  };
  // Leading digits are enough, so '12abc' reads as 12, and the blank before '-7' is skipped. A
  // value without a number is logged, whereas an absent attribute fails silently.
  const Case kCases[] = {
      {u"n1", true, 12, false}, {u"n2", false, 0, true}, {u"n3", false, 0, true},
      {u"n4", true, -7, false}, {u"absent", false, 0, false},
  };
  for (const Case& c : kCases) {
    // Clearing in every round ties the logged count to this one case.
    kpl::test::clearKplLog();
    LONG value = 0;
    EXPECT_EQ(DOMUtility::GetLongAttribute(element, c.name, value), c.read) << kpl::Utf8FromUtf16(c.name);
    if (c.read) {
      EXPECT_EQ(value, c.value);
    }
    const std::vector<std::u16string> logged = Logged();
    EXPECT_EQ(logged.size(), c.logged ? 1u : 0u) << kpl::Utf8FromUtf16(c.name);
    if (c.logged && !logged.empty()) {
      EXPECT_EQ(logged[0], u"Failed to parse attribute value.");
    }
  }
  LONGLONG big = 0;
  // 9000000000 lies beyond the 32-bit limit of 2147483647, so a read through LONG would not return
  // it.
  EXPECT_TRUE(DOMUtility::GetLONGLONGAttribute(element, u"big", big));
  EXPECT_EQ(big, 9000000000LL);
  float number = 0;
  EXPECT_TRUE(DOMUtility::GetFloatAttribute(element, u"f1", number));
  EXPECT_FLOAT_EQ(number, 1.5f);
  EXPECT_TRUE(DOMUtility::GetFloatAttribute(element, u"f2", number));
  EXPECT_FLOAT_EQ(number, 2.0f);  // the comma ends the number
  EXPECT_FALSE(DOMUtility::GetFloatAttribute(element, u"f3", number));
  EXPECT_FALSE(DOMUtility::GetFloatAttribute(element, u"absent", number));
}

TEST_F(DomUtilityTest, FloatsReadTheSameWhateverTheNumericLocale) {
  IXMLDOMElementPtr element = Element(u"<a f='1.5'/>");
  // Copied into a string, since a later setlocale call may overwrite the text the returned pointer
  // refers to.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  // A locale with a decimal comma where the system has one; the C locale with UTF-8 otherwise.
  const char* chosen = nullptr;
  // Takes the first locale the system accepts. With a decimal comma in force, a locale-dependent
  // conversion would stop at the point and read 1.5 as 1.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"})
    if ((chosen = std::setlocale(LC_NUMERIC, name)) != nullptr) break;
  ASSERT_NE(chosen, nullptr);
  const std::string selected = chosen;
  float number = 0;
  EXPECT_TRUE(DOMUtility::GetFloatAttribute(element, u"f", number));
  EXPECT_FLOAT_EQ(number, 1.5f);
  // The read must leave the locale chosen here in place, not the one from before the test.
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), selected);  // restored afterwards
  std::setlocale(LC_NUMERIC, before.c_str());
}

TEST_F(DomUtilityTest, StringReadsAndComparisons) {
  IXMLDOMElementPtr element = Element(u"<a empty='' kind='Port'/>");
  // The preset text shows which calls write: an empty attribute overwrites it with nothing, an
  // absent one leaves it alone.
  CString value = u"unchanged";
  EXPECT_TRUE(DOMUtility::GetStringAttribute(element, u"empty", value));
  EXPECT_TRUE(value.IsEmpty());
  value = u"unchanged";
  EXPECT_FALSE(DOMUtility::GetStringAttribute(element, u"absent", value));
  EXPECT_EQ(value, u"unchanged");
  EXPECT_TRUE(DOMUtility::HasAttribute(element, u"empty"));
  EXPECT_FALSE(DOMUtility::HasAttribute(element, u"absent"));
  EXPECT_TRUE(DOMUtility::AttributeEquals(element, u"kind", u"Port"));
  EXPECT_FALSE(DOMUtility::AttributeEquals(element, u"kind", u"port"));
  // A null text to compare with counts as unequal and raises nothing.
  EXPECT_FALSE(DOMUtility::AttributeEquals(element, u"kind", nullptr));
  EXPECT_TRUE(Logged().empty());
  // A failing DOM call: the string read logs and answers false; the others raise.
  IXMLDOMElementPtr none;
  // The null element pointer provokes the failure. The same pointer gives false and a log entry
  // here, but an exception from the number read below.
  EXPECT_FALSE(DOMUtility::GetStringAttribute(none, u"kind", value));
  EXPECT_EQ(Logged(), std::vector<std::u16string>{u"Failed to get string attribute."});
  LONG number = 0;
  EXPECT_THROW(DOMUtility::GetLongAttribute(none, u"kind", number), _com_error);
}

TEST_F(DomUtilityTest, WritesSetTextsAndDecimalNumbers) {
  IXMLDOMElementPtr element = Element(u"<a/>");
  DOMUtility::SetStringAttribute(element, u"s", u"x<y");
  DOMUtility::SetStringAttribute(element, u"n", nullptr);
  DOMUtility::SetLongAttribute(element, u"l", -5);
  EXPECT_TRUE(DOMUtility::SetLONGLONGAttribute(element, u"ll", -9000000000LL));
  // The expected text also fixes the order of writing, the escaping of '<' and the empty value
  // that a null text produces.
  EXPECT_EQ(XmlOf(element), u"<a s=\"x&lt;y\" n=\"\" l=\"-5\" ll=\"-9000000000\"/>");
  IXMLDOMElementPtr none;
  try {
    DOMUtility::SetLongAttribute(none, u"l", 1);
    FAIL() << "no error raised";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_POINTER);
  }
  // A blank is not allowed in an XML name, so the DOM call fails and the error is raised.
  EXPECT_THROW(DOMUtility::SetStringAttribute(element, u"bad name", u"v"), _com_error);
}

TEST_F(DomUtilityTest, AppendingMovesNodesAcrossDocuments) {
  IXMLDOMElementPtr target = Element(u"<Members><Member N='0'/></Members>");
  IXMLDOMElementPtr source = Element(u"<Members><Member N='1'/><Member N='2'/><Member N='3'/></Members>");
  // The nodes are moved, not copied: target ends with members 0 to 3 in source order, and source
  // is left empty. Both come from separate documents.
  DOMUtility::AppendChildNodes(target, source);
  EXPECT_EQ(XmlOf(target), u"<Members><Member N=\"0\"/><Member N=\"1\"/><Member N=\"2\"/><Member N=\"3\"/></Members>");
  EXPECT_EQ(XmlOf(source), u"<Members/>");
  DOMUtility::AppendXmlText(target, u"<Member N='4'><Bit/></Member>");
  EXPECT_EQ(XmlOf(target), u"<Members><Member N=\"0\"/><Member N=\"1\"/><Member N=\"2\"/><Member N=\"3\"/>"
                           u"<Member N=\"4\"><Bit/></Member></Members>");
  // The text is not well-formed, as its element is never closed, so this append raises instead of
  // adding a part.
  EXPECT_THROW(DOMUtility::AppendXmlText(target, u"<broken>"), _com_error);
}

TEST_F(DomUtilityTest, SelectionsFallBackAndTakeTheFirstNode) {
  IXMLDOMElementPtr root = Element(u"<a><b k='1'/><b k='2'/><c/></a>");
  IXMLDOMNodePtr found;
  // The first path finds nothing and the second supplies the node. In the next call the first path
  // matches twice, and the earlier node in document order wins over the fallback.
  DOMUtility::SelectSingleNodeOf(found, root, u"x", u"c");
  EXPECT_EQ(XmlOf(found), u"<c/>");
  DOMUtility::SelectSingleNodeOf(found, root, u"b", u"c");
  EXPECT_EQ(XmlOf(found), u"<b k=\"1\"/>");
  // The pointer still holds a node from the call before, so this also shows that a search without
  // a match clears it.
  DOMUtility::SelectSingleNodeOf(found, root, u"x", u"y");
  EXPECT_FALSE(found);
  DOMUtility::SelectFirstNode(found, root, u"b[@k='2']");
  EXPECT_EQ(XmlOf(found), u"<b k=\"2\"/>");
  DOMUtility::SelectFirstNode(found, root, u"none");
  EXPECT_FALSE(found);
  // A malformed path is an error, unlike a valid path that matches nothing.
  EXPECT_THROW(DOMUtility::SelectFirstNode(found, root, u"//["), _com_error);
}

TEST_F(DomUtilityTest, ElementsAreFoundByAttribute) {
  IXMLDOMElementPtr root = Element(u"<a><p Port='1'/><p Port='2'/><p Port='3' Name='x'/><ref Want='3'/></a>");
  IXMLDOMNodeListPtr list;
  root->selectNodes(_bstr_t(u"p"), &list);
  // Indexes count from 0, so the third element is 2, and -1 means no match.
  EXPECT_EQ(DOMUtility::FindElementIndexByAttribute(list, u"Port", u"3"), 2);
  EXPECT_EQ(DOMUtility::FindElementIndexByAttribute(list, u"Port", u"4"), -1);
  IXMLDOMElementPtr found;
  DOMUtility::FindElementByAttribute(found, list, u"Port", u"3");
  ASSERT_TRUE(found);
  EXPECT_EQ(XmlOf(found), u"<p Port=\"3\" Name=\"x\"/>");
  // The element found before must not remain in the pointer after a failed search.
  DOMUtility::FindElementByAttribute(found, list, u"Port", u"9");
  EXPECT_FALSE(found);
  IXMLDOMNodePtr reference;
  root->selectSingleNode(_bstr_t(u"ref"), &reference);
  // The smart pointer asks the node for its element interface here, as selectSingleNode delivers a
  // plain node.
  IXMLDOMElementPtr referenceElement = reference;
  // The wanted value comes from the reference's own attribute: Want is '3', which is then looked
  // up among the Port values of the list.
  DOMUtility::FindElementMatching(found, referenceElement, u"Want", list, u"Port");
  EXPECT_EQ(XmlOf(found), u"<p Port=\"3\" Name=\"x\"/>");
  EXPECT_EQ(DOMUtility::FindElementIndexMatching(referenceElement, u"Want", list, u"Port"), 2);
  // A reference without the attribute matches nothing, also not an element whose value is empty.
  EXPECT_EQ(DOMUtility::FindElementIndexMatching(referenceElement, u"Missing", list, u"Port"), -1);
  // Every node of the list is taken as an element.
  IXMLDOMNodeListPtr mixed;
  // The text node comes first in the list, so the search meets it before the element that would
  // match and raises.
  Element(u"<a>text<p Port='1'/></a>")->get_childNodes(&mixed);
  try {
    DOMUtility::FindElementIndexByAttribute(mixed, u"Port", u"1");
    FAIL() << "no error raised";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_POINTER);
  }
}

}  // namespace
