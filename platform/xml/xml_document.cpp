/*
 * Wraps pugixml. XmlDocument parses text into a Holder, and every XmlNode it hands out shares that
 * Holder through a shared_ptr, so a node stays usable after its XmlDocument is reloaded or
 * destroyed. A node is a raw pugixml node pointer paired with its Holder. DocumentElement,
 * ChildNodes and the XPath selections all build nodes this way, and Select is where every XPath
 * expression is compiled and run.
 */
#include "platform/xml/xml_document.h"

#include <pugixml.hpp>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace platform::xml {

// The parsed pugixml tree, shared by the XmlDocument and by each node taken from it.
struct XmlNode::Holder {
  pugi::xml_document doc;
};

namespace {

// Joins text and CDATA in document order, descending through elements; comments and processing
// instructions add nothing.
void AppendText(pugi::xml_node node, std::string& out) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
    out += node.value();
    return;
  }
  for (pugi::xml_node child : node.children()) AppendText(child, out);
}

}  // namespace

std::vector<XmlNode> XmlNode::Select(const std::shared_ptr<const Holder>& doc,
                                     pugi::xml_node_struct* from, std::string_view xpath) {
  std::vector<XmlNode> result;
  // With no document or no start node the result is empty and the expression is never compiled, so
  // an invalid XPath on a default node raises nothing.
  if (!doc || !from) return result;
  try {
    // The expression is compiled again on each call; a compile error arrives as
    // pugi::xpath_exception and is rethrown as ComError.
    const pugi::xpath_query query(std::string(xpath).c_str());
    for (const pugi::xpath_node& hit : query.evaluate_node_set(pugi::xml_node(from))) {
      // Attribute hits have no node and are dropped, so an expression that ends in @name gives an
      // empty list.
      if (hit.node()) result.push_back(XmlNode(doc, hit.node().internal_object()));
    }
  } catch (const pugi::xpath_exception& e) {
    throw ComError(kErrInvalidProcedureCall, std::string("Invalid XPath expression: ") + e.what());
  }
  return result;
}

std::string XmlNode::NodeName() const {
  if (!m_node) return "";
  const pugi::xml_node node(m_node);
  switch (node.type()) {
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    case pugi::node_document: return "#document";
    default: return node.name();
  }
}

std::string XmlNode::Text() const {
  if (!m_node) return "";
  std::string out;
  AppendText(pugi::xml_node(m_node), out);
  // Only the two ends are trimmed; blanks between the joined pieces stay.
  return utf8::Trim(out);
}

std::vector<XmlNode> XmlNode::ChildNodes() const {
  std::vector<XmlNode> result;
  if (!m_node) return result;
  for (pugi::xml_node child : pugi::xml_node(m_node).children()) {
    result.push_back(XmlNode(m_doc, child.internal_object()));
  }
  return result;
}

std::vector<std::pair<std::string, std::string>> XmlNode::Attributes() const {
  std::vector<std::pair<std::string, std::string>> result;
  if (!m_node) return result;
  for (pugi::xml_attribute a : pugi::xml_node(m_node).attributes()) result.emplace_back(a.name(), a.value());
  return result;
}

std::vector<XmlNode> XmlNode::SelectNodes(std::string_view xpath) const {
  return Select(m_doc, m_node, xpath);
}

XmlNode XmlNode::SelectSingleNode(std::string_view xpath) const {
  auto nodes = SelectNodes(xpath);
  return nodes.empty() ? XmlNode() : nodes.front();
}

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

bool XmlDocument::LoadXml(std::string_view text) {
  // Cleared first, so that a failed load leaves the document empty rather than still holding the
  // previous one.
  m_holder.reset();
  m_parse_error.clear();
  auto holder = std::make_shared<XmlNode::Holder>();
  // The text is already decoded; a declared encoding must not re-decode it. DOCTYPE is
  // accepted but never acted on (pugixml does not expand entities it declares).
  const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_fragment;
  // parse_declaration keeps the XML declaration as a node of its own, which the loop below passes
  // over together with comments.
  const pugi::xml_parse_result result =
      holder->doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result) {
    m_parse_error = result.description();
    return false;
  }
  // Parsed as a fragment so that text beside the root is seen; a document has exactly one
  // root element and no text beside it.
  int elements = 0;
  for (pugi::xml_node child : holder->doc.children()) {
    switch (child.type()) {
      case pugi::node_element: ++elements; break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        m_parse_error = "Text outside the root element";
        return false;
      default: break;
    }
  }
  // For example, "<a/><b/>" gives "More than one root element", while an empty text, or one
  // holding only a comment, gives "No root element".
  if (elements != 1) {
    m_parse_error = elements == 0 ? "No root element" : "More than one root element";
    return false;
  }
  // Only a text that passed every check replaces the document.
  m_holder = std::move(holder);
  return true;
}

XmlNode XmlDocument::DocumentElement() const {
  if (!m_holder) return XmlNode();
  // document_element is the first element child, which the load has checked to be the only one.
  return XmlNode(m_holder, m_holder->doc.document_element().internal_object());
}

std::vector<XmlNode> XmlDocument::SelectNodes(std::string_view xpath) const {
  if (!m_holder) return {};
  // Selection starts at the document node, so both "/root" and "root" reach the root element.
  return XmlNode::Select(m_holder, m_holder->doc.internal_object(), xpath);
}

XmlNode XmlDocument::SelectSingleNode(std::string_view xpath) const {
  auto nodes = SelectNodes(xpath);
  return nodes.empty() ? XmlNode() : nodes.front();
}

}  // namespace platform::xml
