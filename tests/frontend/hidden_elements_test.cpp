#include "frontend/qt/hidden_elements.h"

#include <gtest/gtest.h>

#include <string>

namespace frontend::qt {
namespace {

struct Case {
  const char* html;
  const char* shown;
};

TEST(FrontendHiddenElements, LeavesOutWhatTheStyleAttributeHides) {
  const Case cases[] = {
      // The loading picture a page keeps for later.
      {"<p><a href='x'>Opprett</a> <span id='loader' style='display:none'><img "
       "src='res/px/loading_16.png'></span></p>",
       "<p><a href='x'>Opprett</a> </p>"},
      // Blanks and letter case in the style do not matter; other styles stay.
      {"<div STYLE=\"color: red; Display : None\">a</div><div style='color:red'>b</div>",
       "<div style='color:red'>b</div>"},
      // The same element nested inside is counted, so the outer one ends where it ends.
      {"<div style='display:none'><div>a</div><div>b</div></div>c", "c"},
      // A void or self-closed element goes alone.
      {"a<img style='display:none' src='p.png'>b<br style='display:none'/>c", "abc"},
      // A '>' inside a quoted value is no tag end.
      {"<span title='a>b' style='display:none'>x</span>y", "y"},
      // Never closed: left out to the end.
      {"a<span style='display:none'>b<b>c</b>", "a"},
      // Text that only looks like the style stays.
      {"<p>style=display:none</p>", "<p>style=display:none</p>"},
      {"<p data-x='display:none'>z</p>", "<p data-x='display:none'>z</p>"},
      {"<p data-style='display:none'>z</p>", "<p data-style='display:none'>z</p>"},
      {"<p style='color:red' title='display:none'>z</p>",
       "<p style='color:red' title='display:none'>z</p>"},
      // A '<' that starts no tag is text: an apostrophe after it opens no quoted value.
      {"1 < 2 isn't <span style='display:none'>x</span>!", "1 < 2 isn't !"},
      // Broken markup stays as it was.
      {"a < b and <p unclosed", "a < b and <p unclosed"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RemoveHiddenElements(c.html), c.shown) << c.html;
  }
}

// A page of a few megabytes of stray '<' goes through in one pass: each '<' looked at
// once, not every one read on to the next '>' again.
TEST(FrontendHiddenElements, ALongRunOfStrayTagStartsIsReadOnce) {
  const std::string hidden = "<span style='display:none'>x</span>y";
  for (const std::string stray : {"< ", "<b"}) {
    SCOPED_TRACE(stray);
    std::string run;
    for (int i = 0; i < 1'000'000; ++i) run += stray;
    const std::string html = run + ">" + hidden;
    EXPECT_EQ(RemoveHiddenElements(html), run + ">y");
  }
}

}  // namespace
}  // namespace frontend::qt
