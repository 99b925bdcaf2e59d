/*
 * Checks XmlDocument. LoadXml succeeds only on well-formed text with a single root element. On
 * failure it leaves no document element and a non-empty ParseError. Loaded trees are read through
 * path queries, ChildNodes, Attributes and Text, and nodes already taken keep their content after
 * a reload. Declared entities do not expand into the text.
 */
#include <gtest/gtest.h>

#include "platform/core/com_error.h"
#include "platform/xml/xml_document.h"

namespace platform::xml {
namespace {

// Text before the root, two roots, an unquoted attribute, an unclosed HTML meta tag and JSON all
// fail to load.
TEST(XmlDocumentTest, WellFormednessDecidesLoad) {
  const struct {
    const char* text;
    bool loads;
  } cases[] = {
      {"<a/>", true},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>æ</a>", true},
      {"<!-- note --><a><b x='1'/></a>", true},
      {"", false},
      {"   ", false},
      {"just text", false},
      {"<a>", false},
      {"<a></b>", false},
      {"<a/><b/>", false},
      {"text<a/>", false},
      {"<a x=1/>", false},
      {"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>Hei</body></html>", false},
      {"{\"success\": true}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    XmlDocument doc;
    EXPECT_EQ(doc.LoadXml(c.text), c.loads);
    // A node converts to false when there is no element.
    EXPECT_EQ(static_cast<bool>(doc.DocumentElement()), c.loads);
    EXPECT_EQ(doc.ParseError().empty(), c.loads);
  }
}

TEST(XmlDocumentTest, ReadsServiceListAndPaths) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadXml(
      "<services><service SID='7'><Name> dox </Name></service><service sid='9'><name>mail</name></service>"
      "</services>"));
  // "//service" matches at any depth, and attribute names keep their case, SID beside sid.
  const auto services = doc.DocumentElement().SelectNodes("//service");
  ASSERT_EQ(services.size(), 2u);
  const auto children = services[0].ChildNodes();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].NodeName(), "Name");
  // Text trims " dox " to "dox".
  EXPECT_EQ(children[0].Text(), "dox");
  ASSERT_EQ(services[0].Attributes().size(), 1u);
  EXPECT_EQ(services[0].Attributes()[0], (std::pair<std::string, std::string>("SID", "7")));

  ASSERT_TRUE(doc.LoadXml("<domain><syncdetails><cs>abc</cs><prefix>p<b>q</b></prefix></syncdetails></domain>"));
  EXPECT_EQ(doc.SelectSingleNode("/domain/syncdetails/cs").Text(), "abc");
  // Text joins nested text, "p" and "q".
  EXPECT_EQ(doc.SelectSingleNode("/domain/syncdetails/prefix").Text(), "pq");
  // A path with no match gives a false node rather than a throw; a malformed expression throws
  // ComError.
  EXPECT_FALSE(doc.SelectSingleNode("/domain/missing"));
  EXPECT_THROW(doc.SelectNodes("//["), ComError);
}

TEST(XmlDocumentTest, NodesOutliveAReload) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadXml("<a><b>1</b></a>"));
  const XmlNode b = doc.SelectSingleNode("/a/b");
  // The failed load clears the document element, yet b still reads its text.
  EXPECT_FALSE(doc.LoadXml("<broken"));
  EXPECT_FALSE(doc.DocumentElement());
  EXPECT_EQ(b.Text(), "1");
}

TEST(XmlDocumentTest, DoesNotExpandDeclaredEntities) {
  XmlDocument doc;
  const char* text =
      "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\"><!ENTITY y \"yyyy\">]><a>&x;&y;</a>";
  ASSERT_TRUE(doc.LoadXml(text));
  // Neither the external entity nor the internal one appears in the text.
  EXPECT_EQ(doc.DocumentElement().Text().find("root:"), std::string::npos);
  EXPECT_EQ(doc.DocumentElement().Text().find("yyyy"), std::string::npos);
}

}  // namespace
}  // namespace platform::xml
