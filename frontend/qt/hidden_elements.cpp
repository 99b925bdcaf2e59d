#include "frontend/qt/hidden_elements.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace frontend::qt {

namespace {

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == ':' || c == '_';
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The end of the tag that starts at `open` ('<'), past its '>', quotes in attribute
// values respected; npos when the tag is never closed.
size_t TagEnd(std::string_view html, size_t open) {
  char quote = 0;
  for (size_t i = open + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

struct Tag {
  std::string name;  // lower case; empty for comments, declarations and text
  bool closing = false;
  bool self_closed = false;
  bool hidden = false;
  size_t end = 0;  // past the '>'
};

// The value of the style attribute holds "display:none" (blanks and case aside). The
// attributes come after the tag's name.
bool StyleHides(std::string_view attributes) {
  std::string squeezed;
  for (char c : Lower(attributes)) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') squeezed += c;
  }
  for (size_t at = squeezed.find("style="); at != std::string::npos;
       at = squeezed.find("style=", at + 1)) {
    if (at > 0 && IsNameChar(squeezed[at - 1])) continue;  // data-style= and the like
    size_t begin = at + 6;
    size_t end = squeezed.find_first_of(" >", begin);
    if (begin < squeezed.size() && (squeezed[begin] == '"' || squeezed[begin] == '\'')) {
      end = squeezed.find(squeezed[begin], begin + 1);
      ++begin;
    }
    if (end == std::string::npos) end = squeezed.size();
    return squeezed.substr(begin, end - begin).find("display:none") != std::string::npos;
  }
  return false;
}

// Whether the '<' at `open` starts markup: a letter, '/', '!' or '?' after it. Any other
// '<' is text, as a browser reads it.
bool StartsTag(std::string_view html, size_t open) {
  if (open + 1 >= html.size()) return false;
  const char c = html[open + 1];
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '/' || c == '!' || c == '?';
}

// The tag at `open`; a '<' that is text gives a tag without a name that ends past it.
Tag ReadTag(std::string_view html, size_t open) {
  Tag tag;
  if (!StartsTag(html, open)) {
    tag.end = open + 1;
    return tag;
  }
  tag.end = TagEnd(html, open);
  if (tag.end == std::string_view::npos) return tag;
  size_t i = open + 1;
  if (i < html.size() && html[i] == '/') {
    tag.closing = true;
    ++i;
  }
  const size_t name_start = i;
  while (i < html.size() && IsNameChar(html[i])) ++i;
  tag.name = Lower(html.substr(name_start, i - name_start));
  const std::string_view text = html.substr(open, tag.end - open);
  tag.self_closed = text.size() >= 2 && text[text.size() - 2] == '/';
  tag.hidden = !tag.closing && StyleHides(text.substr(1 + tag.name.size()));
  return tag;
}

bool IsVoid(const std::string& name) {
  static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img",
                                      "input", "link", "meta", "source", "track", "wbr"};
  return std::any_of(std::begin(kVoid), std::end(kVoid), [&](const char* v) { return name == v; });
}

// Past the end of the element whose start tag ends at `from`: its closing tag, counted
// with the same elements nested inside it. The next tag is looked for past the end of
// the one before, so that each character is read once.
size_t ElementEnd(std::string_view html, const std::string& name, size_t from) {
  int depth = 1;
  for (size_t i = html.find('<', from); i != std::string_view::npos;) {
    const Tag tag = ReadTag(html, i);
    if (tag.end == std::string_view::npos) break;
    if (tag.name == name) {
      if (tag.closing) {
        if (--depth == 0) return tag.end;
      } else if (!tag.self_closed) {
        ++depth;
      }
    }
    i = html.find('<', tag.end);
  }
  return html.size();
}

}  // namespace

std::string RemoveHiddenElements(std::string_view html) {
  std::string shown;
  shown.reserve(html.size());
  size_t copied = 0;
  for (size_t i = html.find('<'); i != std::string_view::npos;) {
    const Tag tag = ReadTag(html, i);
    if (tag.end == std::string_view::npos) break;
    if (!tag.hidden || tag.name.empty()) {
      // A '<' inside a tag starts none: the next one is looked for past this tag.
      i = html.find('<', tag.end);
      continue;
    }
    shown.append(html.substr(copied, i - copied));
    copied = tag.self_closed || IsVoid(tag.name) ? tag.end : ElementEnd(html, tag.name, tag.end);
    if (copied >= html.size()) break;
    i = html.find('<', copied);
  }
  if (copied < html.size()) shown.append(html.substr(copied));
  return shown;
}

}  // namespace frontend::qt
