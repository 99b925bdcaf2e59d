#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/export.h"

namespace pugi {
struct xml_node_struct;
}

namespace platform::xml {

class XmlDocument;

// One element, attribute or text node of a loaded document. A default XmlNode is no node;
// a node keeps its document alive.
class FINORA_API XmlNode {
 public:
  XmlNode() = default;

  explicit operator bool() const { return m_node != nullptr; }
  std::string NodeName() const;
  // The text of the node and all that it holds, joined, without surrounding blanks.
  std::string Text() const;
  std::vector<XmlNode> ChildNodes() const;
  // Attributes in document order as name and value.
  std::vector<std::pair<std::string, std::string>> Attributes() const;

  // XPath 1.0 from this node. An expression that is not valid XPath raises ComError.
  std::vector<XmlNode> SelectNodes(std::string_view xpath) const;
  XmlNode SelectSingleNode(std::string_view xpath) const;  // no node when nothing matches

 private:
  friend class XmlDocument;
  struct Holder;
  XmlNode(std::shared_ptr<const Holder> doc, pugi::xml_node_struct* node)
      : m_doc(std::move(doc)), m_node(node) {}
  static std::vector<XmlNode> Select(const std::shared_ptr<const Holder>& doc,
                                     pugi::xml_node_struct* from, std::string_view xpath);
  std::shared_ptr<const Holder> m_doc;
  pugi::xml_node_struct* m_node = nullptr;
};

// An XML document loaded from text. Loading is strict about well-formedness (one root
// element, matched tags, quoted attributes) and never fetches anything: no external
// entities, no DTD processing.
class FINORA_API XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;

  // True when the text is a well-formed document. The text is UTF-8 whatever its XML
  // declaration says. On false the document is empty and ParseError says why.
  bool LoadXml(std::string_view text);
  const std::string& ParseError() const { return m_parse_error; }

  XmlNode DocumentElement() const;  // no node while empty
  std::vector<XmlNode> SelectNodes(std::string_view xpath) const;
  XmlNode SelectSingleNode(std::string_view xpath) const;

 private:
  std::shared_ptr<XmlNode::Holder> m_holder;
  std::string m_parse_error;
};

}  // namespace platform::xml
