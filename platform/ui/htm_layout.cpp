/*
 * Turns an HTML string into a flat list of elements and the text a reader would see, without
 * rendering. SetRootHtml merges new markup into the stored document by mode, reparses all of it,
 * then offers each element that names a resource to OnLoadResource and records the request. Parse
 * is a single forward scan that keeps a stack of open elements, so that a closing tag can give its
 * element the reader text written since it opened. Clicks reach OnElementEvent through
 * ClickElement, which FollowLink calls after finding a link.
 */
#include "platform/ui/htm_layout.h"

#include <cctype>
#include <cstdlib>
#include <utility>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace platform::ui {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps the bytes of multi-byte UTF-8 from reaching tolower as
  // negative values, which is undefined.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Decodes the character references a document may hold: the common named ones and
// numeric ones; anything else stays as written.
std::string DecodeEntities(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const size_t end = text.find(';', i);
    // A reference must close within ten characters of the '&', otherwise the '&' is copied as
    // text; in "&amp;" the ';' is four past it.
    if (end == std::string_view::npos || end - i > 10) {
      out += text[i++];
      continue;
    }
    const std::string_view name = text.substr(i + 1, end - i - 1);
    static const std::pair<std::string_view, char32_t> kNamed[] = {
        {"amp", '&'},     {"lt", '<'},       {"gt", '>'},      {"quot", '"'},     {"apos", '\''},
        {"nbsp", 0xA0},   {"aring", 0xE5},   {"Aring", 0xC5},  {"oslash", 0xF8},  {"Oslash", 0xD8},
        {"aelig", 0xE6},  {"AElig", 0xC6},   {"eacute", 0xE9}, {"auml", 0xE4},    {"ouml", 0xF6},
        {"uuml", 0xFC},   {"copy", 0xA9},    {"euro", 0x20AC}, {"ndash", 0x2013}, {"mdash", 0x2014},
        {"laquo", 0xAB},  {"raquo", 0xBB},   {"sect", 0xA7},   {"middot", 0xB7},  {"bull", 0x2022}};
    char32_t code = 0;
    // Names are compared case-sensitively, so "aring" and "Aring" give different characters.
    for (const auto& [entity, value] : kNamed) {
      if (name == entity) code = value;
    }
    if (code == 0 && name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits(name.substr(hex ? 2 : 1));
      char* stop = nullptr;
      const unsigned long value = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
      // Every character must be a digit of the base, so "&#12a;" stays literal; 0 and values
      // beyond the Unicode range are refused, since 0 also means not found.
      if (!digits.empty() && stop && *stop == '\0' && value > 0 && value <= 0x10FFFF) code = static_cast<char32_t>(value);
    }
    if (code == 0) {
      // An unknown reference keeps its '&' and scanning resumes just after it, so the rest is
      // copied as plain text.
      out += text[i++];
      continue;
    }
    utf8::Append(out, code);
    i = end + 1;
  }
  return out;
}

bool IsBlockTag(std::string_view tag) {
  static const char* const kBlocks[] = {"p", "br", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li",
                                        "tr", "ul", "ol", "table", "body", "hr", "blockquote"};
  for (const char* block : kBlocks) {
    if (tag == block) return true;
  }
  return false;
}

// Adds text as a reader sees it: runs of blanks become one, lines do not start with one.
void AddText(std::string& out, std::string_view raw) {
  const std::string text = DecodeEntities(raw);
  for (char c : text) {
    if (IsSpace(c)) {
      // A blank is kept only after a visible character, so a run of spaces, tabs and newlines
      // between two words becomes one space and none follows a line break.
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
    } else {
      out += c;
    }
  }
}

void AddLineBreak(std::string& out) {
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (!out.empty() && out.back() != '\n') out += '\n';
}

}  // namespace

std::string HtmlElement::Attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes) {
    // With duplicate names the first wins; a missing attribute and an empty one both give "", and
    // HasAttribute tells them apart.
    if (utf8::EqualsIgnoreCase(key, name)) return value;
  }
  return "";
}

bool HtmlElement::HasAttribute(std::string_view name) const {
  for (const auto& attribute : attributes) {
    if (utf8::EqualsIgnoreCase(attribute.first, name)) return true;
  }
  return false;
}

void HtmLayout::SetRootHtml(std::string_view html, int32_t mode) {
  switch (mode) {
    // Insert and append work on the raw markup, not on parsed elements; both replace modes discard
    // all earlier markup.
    case kHtmlInsertAtStart: m_html = std::string(html) + m_html; break;
    case kHtmlAppend: m_html += html; break;
    case kHtmlReplaceContent:
    case kHtmlReplaceElement: m_html = std::string(html); break;
    default: throw ComError(kErrInvalidProcedureCall, "Invalid procedure call or argument");
  }
  Parse();
  // The loop covers every element of the reparsed document, so after an insert or append the
  // resources of the earlier markup are offered and recorded again.
  for (const HtmlElement& element : m_elements) {
    HtmlResourceRequest request;
    if (element.tag == "img" || element.tag == "input") {
      request = {kHtmlResourceImage, element.Attribute("src"), false};
    } else if (element.tag == "link" && utf8::EqualsIgnoreCase(element.Attribute("rel"), "stylesheet")) {
      request = {kHtmlResourceStyle, element.Attribute("href"), false};
    } else if (element.tag == "script") {
      request = {kHtmlResourceScript, element.Attribute("src"), false};
    } else if (element.tag == "iframe" || element.tag == "frame") {
      request = {kHtmlResourceHtml, element.Attribute("src"), false};
    } else {
      continue;
    }
    if (request.url.empty()) continue;
    // The handler's answer lands in request.discarded, and the request is recorded whether it was
    // refused or not.
    if (OnLoadResource) OnLoadResource(request.kind, request.url, request.discarded);
    m_requests.push_back(std::move(request));
  }
}

void HtmLayout::Parse() {
  m_elements.clear();
  m_text.clear();
  // Indices are used rather than pointers because m_elements may reallocate as elements are
  // pushed; text_start is the length of m_text when the element opened.
  struct Open {
    size_t element;
    size_t text_start;
  };
  std::vector<Open> open;
  const std::string_view html = m_html;
  size_t i = 0;
  while (i < html.size()) {
    const size_t lt = html.find('<', i);
    AddText(m_text, html.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
    if (lt == std::string_view::npos) break;
    i = lt;
    if (html.compare(i, 4, "<!--") == 0) {
      const size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const size_t gt = html.find('>', i);
    if (gt == std::string_view::npos) {
      AddText(m_text, html.substr(i));  // a lone "<" is text
      break;
    }
    std::string_view tag_text = html.substr(i + 1, gt - i - 1);
    i = gt + 1;
    if (tag_text.empty() || tag_text[0] == '!' || tag_text[0] == '?') continue;
    const bool closing = tag_text[0] == '/';
    if (closing) tag_text.remove_prefix(1);
    size_t p = 0;
    while (p < tag_text.size() && !IsSpace(tag_text[p]) && tag_text[p] != '/') ++p;
    const std::string tag = Lower(tag_text.substr(0, p));
    if (tag.empty()) continue;
    if (closing) {
      // Searches from the innermost open element; a match also pops everything opened inside it,
      // and those popped elements keep empty text. A closing tag with no match only adds a line
      // break for block tags.
      for (size_t k = open.size(); k > 0; --k) {
        HtmlElement& element = m_elements[open[k - 1].element];
        if (element.tag != tag) continue;
        element.text = utf8::Trim(std::string_view(m_text).substr(open[k - 1].text_start));
        open.resize(k - 1);
        break;
      }
      if (IsBlockTag(tag)) AddLineBreak(m_text);
      continue;
    }
    HtmlElement element;
    element.tag = tag;
    while (p < tag_text.size()) {
      while (p < tag_text.size() && (IsSpace(tag_text[p]) || tag_text[p] == '/')) ++p;
      const size_t name_start = p;
      while (p < tag_text.size() && !IsSpace(tag_text[p]) && tag_text[p] != '=' && tag_text[p] != '/') ++p;
      if (p == name_start) break;
      std::string name = Lower(tag_text.substr(name_start, p - name_start));
      std::string value;
      size_t q = p;
      while (q < tag_text.size() && IsSpace(tag_text[q])) ++q;
      if (q < tag_text.size() && tag_text[q] == '=') {
        ++q;
        while (q < tag_text.size() && IsSpace(tag_text[q])) ++q;
        if (q < tag_text.size() && (tag_text[q] == '"' || tag_text[q] == '\'')) {
          const char quote = tag_text[q];
          const size_t end = tag_text.find(quote, q + 1);
          const size_t stop = end == std::string_view::npos ? tag_text.size() : end;
          value = DecodeEntities(tag_text.substr(q + 1, stop - q - 1));
          p = end == std::string_view::npos ? tag_text.size() : end + 1;
        } else {
          const size_t start = q;
          while (q < tag_text.size() && !IsSpace(tag_text[q])) ++q;
          value = DecodeEntities(tag_text.substr(start, q - start));
          p = q;
        }
      }
      element.attributes.emplace_back(std::move(name), std::move(value));
    }
    if (IsBlockTag(tag)) AddLineBreak(m_text);
    // Self-closing and void elements never go on the stack, so their text stays empty.
    const bool self_closing = tag_text.ends_with("/") || tag == "br" || tag == "img" || tag == "hr" ||
                              tag == "input" || tag == "link" || tag == "meta";
    m_elements.push_back(std::move(element));
    // Style and script content is stored raw on the element, up to the first "</tag" in any case,
    // and is neither parsed for tags nor added to m_text.
    if (tag == "style" || tag == "script") {
      // Their content is no text of the document.
      const std::string close = "</" + tag;
      size_t end = i;
      while (end < html.size()) {
        end = html.find("</", end);
        if (end == std::string_view::npos || utf8::EqualsIgnoreCase(html.substr(end, close.size()), close)) break;
        end += 2;
      }
      if (end == std::string_view::npos) end = html.size();
      m_elements.back().text = std::string(html.substr(i, end - i));
      const size_t gt_close = html.find('>', end);
      i = gt_close == std::string_view::npos ? html.size() : gt_close + 1;
      continue;
    }
    // Recorded after the block line break, so the element's text starts with its own content.
    if (!self_closing) open.push_back({m_elements.size() - 1, m_text.size()});
  }
  // Elements never closed get text up to the end of the document.
  for (const Open& o : open) m_elements[o.element].text = utf8::Trim(std::string_view(m_text).substr(o.text_start));
  m_text = utf8::Trim(m_text);
  // No blank at a line's end.
  std::string tidy;
  for (char c : m_text) {
    if (c == '\n') {
      while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
    }
    tidy += c;
  }
  m_text = std::move(tidy);
}

std::vector<const HtmlElement*> HtmLayout::Links() const {
  std::vector<const HtmlElement*> links;
  for (const HtmlElement& element : m_elements) {
    if (element.tag == "a" && element.HasAttribute("href")) links.push_back(&element);
  }
  return links;
}

const HtmlElement* HtmLayout::FindById(std::string_view id) const {
  for (const HtmlElement& element : m_elements) {
    // HasAttribute is checked first so that an empty id cannot match elements that have no id
    // attribute.
    if (element.HasAttribute("id") && element.Attribute("id") == id) return &element;
  }
  return nullptr;
}

const HtmlElement* HtmLayout::FindLink(std::string_view target) const {
  for (const HtmlElement* link : Links()) {
    // Links are tried in document order and the first one matching on any of the three wins; the
    // pointer lasts only until the next SetRootHtml reparses.
    if (link->Attribute("href") == target || link->Attribute("id") == target || link->text == target)
      return link;
  }
  return nullptr;
}

bool HtmLayout::FollowLink(std::string_view target) {
  const HtmlElement* link = FindLink(target);
  return link != nullptr && ClickElement(*link);
}

bool HtmLayout::ClickElement(const HtmlElement& element) {
  if (!Usable()) return false;
  SetFocus();
  // The handler may replace the document; hand it a copy that stays valid.
  const HtmlElement copy = element;
  // An <a> without href counts as a button.
  const int32_t code = (copy.tag == "a" && copy.HasAttribute("href")) ? kHtmlHyperlinkClick : kHtmlButtonClick;
  if (OnElementEvent) OnElementEvent(code, copy);
  return true;
}

}  // namespace platform::ui
