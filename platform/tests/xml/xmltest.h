// Shared pieces of the XML tests: a fixture with an in-memory registry and an apartment, documents made
// through the class factory, and short helpers for texts.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kpl/kpltest.h"
#include "kpl/msxml.h"

namespace xmltest {

inline std::string Narrow(BSTR text) { return kpl::Utf8FromUtf16(kpl::com::BstrView(text)); }

class XmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::clearJournal();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
  }

  // A document of the version 4.0 class with default settings.
  static IXMLDOMDocument2Ptr NewDocument() {
    IXMLDOMDocument2Ptr document;
    EXPECT_EQ(document.CreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_SERVER), S_OK);
    return document;
  }
  // A document loaded from a UTF-8 text; fails the test when it does not parse.
  static IXMLDOMDocument2Ptr Load(const std::string& text, bool preserveWhiteSpace = false) {
    IXMLDOMDocument2Ptr document = NewDocument();
    if (!document) return document;
    document->put_preserveWhiteSpace(preserveWhiteSpace ? VARIANT_TRUE : VARIANT_FALSE);
    VARIANT_BOOL parsed = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(_bstr_t(kpl::Utf16FromUtf8(text).c_str()), &parsed), S_OK) << text;
    EXPECT_EQ(parsed, VARIANT_TRUE);
    return document;
  }
  // The xml property as UTF-8.
  static std::string XmlOf(IXMLDOMNode* node) {
    _bstr_t xml;
    EXPECT_EQ(node->get_xml(xml.GetAddress()), S_OK);
    return Narrow(xml);
  }
  static std::string TextOf(IXMLDOMNode* node) {
    _bstr_t text;
    EXPECT_EQ(node->get_text(text.GetAddress()), S_OK);
    return Narrow(text);
  }
  static std::string NameOf(IXMLDOMNode* node) {
    _bstr_t name;
    EXPECT_EQ(node->get_nodeName(name.GetAddress()), S_OK);
    return Narrow(name);
  }
  static IXMLDOMNodePtr SelectOne(IXMLDOMNode* context, const char* xpath) {
    IXMLDOMNodePtr node;
    context->selectSingleNode(_bstr_t(xpath), &node);
    return node;
  }
  static IXMLDOMElementPtr Root(IXMLDOMDocument* document) {
    IXMLDOMElementPtr root;
    EXPECT_EQ(document->get_documentElement(&root), S_OK);
    return root;
  }
  static LONG ChildCount(IXMLDOMNode* node) {
    IXMLDOMNodeListPtr children;
    EXPECT_EQ(node->get_childNodes(&children), S_OK);
    LONG length = -1;
    EXPECT_EQ(children->get_length(&length), S_OK);
    return length;
  }
};

}  // namespace xmltest
