#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/export.h"
#include "platform/ui/control.h"

namespace platform::ui {

// Element event codes of the HTML view.
inline constexpr int32_t kHtmlButtonPress = 0;
inline constexpr int32_t kHtmlButtonClick = 1;
inline constexpr int32_t kHtmlButtonStateChanged = 2;
inline constexpr int32_t kHtmlHyperlinkClick = 3;

// Kinds of resource the view asks for. Only images may come from the network unasked.
inline constexpr int32_t kHtmlResourceHtml = 0;
inline constexpr int32_t kHtmlResourceImage = 1;
inline constexpr int32_t kHtmlResourceStyle = 2;
inline constexpr int32_t kHtmlResourceCursor = 3;
inline constexpr int32_t kHtmlResourceScript = 4;

// Ways of putting HTML into an element.
inline constexpr int32_t kHtmlInsertAtStart = 0;
inline constexpr int32_t kHtmlAppend = 1;
inline constexpr int32_t kHtmlReplaceContent = 2;
inline constexpr int32_t kHtmlReplaceElement = 3;

// One element of the shown document: its tag (lower case), its attributes as written
// (names lower case, values with character references decoded) and its text.
struct FINORA_API HtmlElement {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  // The attribute's value, "" when the element has none; the name in any case.
  std::string Attribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;
};

struct FINORA_API HtmlResourceRequest {
  int32_t kind = 0;
  std::string url;
  bool discarded = false;
};

// An HTML view, under the name the forms give it, without a renderer: it keeps the style sheet and the
// document, knows the document's elements and text, asks its handler about every
// resource the document names, and raises element events when the user follows a link
// or presses a button in it.
class FINORA_API HtmLayout : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "HtmLayout"; }

  // The style sheet for documents that come after it.
  const std::string& StyleSheet() const { return m_style_sheet; }
  void SetStyleSheet(std::string css) { m_style_sheet = std::move(css); }

  // Puts HTML into the root element (one of the kHtml... ways above; others are refused
  // with error 5), then asks for the resources that the new document names.
  void SetRootHtml(std::string_view html, int32_t mode = kHtmlReplaceContent);
  const std::string& Html() const { return m_html; }

  // The document's text as a reader sees it: tags left out, character references
  // decoded, blanks run together, one line per paragraph.
  const std::string& Text() const { return m_text; }
  const std::vector<HtmlElement>& Elements() const { return m_elements; }
  // The <a> elements that have an href, in document order.
  std::vector<const HtmlElement*> Links() const;
  // The first element whose id attribute is the id, or null.
  const HtmlElement* FindById(std::string_view id) const;
  // Every resource request of the documents shown so far, in order.
  const std::vector<HtmlResourceRequest>& ResourceRequests() const { return m_requests; }

  // The first link whose href, id or text is the target, or null.
  const HtmlElement* FindLink(std::string_view target) const;
  // The user follows the first link whose href, id or text is the target. False when the
  // view is not usable or there is no such link.
  bool FollowLink(std::string_view target);
  // The user clicks an element: a link raises kHtmlHyperlinkClick, anything else
  // kHtmlButtonClick. False when the view is not usable.
  bool ClickElement(const HtmlElement& element);

  std::function<void(int32_t code, const HtmlElement& element)> OnElementEvent;
  // Asked for each resource; set discard to true to refuse it.
  std::function<void(int32_t kind, const std::string& url, bool& discard)> OnLoadResource;

 private:
  void Parse();

  std::string m_style_sheet;
  std::string m_html;
  std::string m_text;
  std::vector<HtmlElement> m_elements;
  std::vector<HtmlResourceRequest> m_requests;
};

}  // namespace platform::ui
