#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <memory>
#include <string>
#include <vector>

#include "frontend/qt/htm_layout_view.h"
#include "frontend/qt/qt_desktop.h"
#include "platform/ui/form.h"
#include "platform/ui/htm_layout.h"

namespace frontend::qt {
namespace {

namespace ui = platform::ui;

// A page form as the real ones are: it lets its own links and local pictures through and
// turns away the rest.
class PageForm : public ui::Form {
 public:
  PageForm() : Form("frmPage") {
    Move(0, 0, 6000, 4000);
    htmPage.Move(0, 0, 5800, 3600);
    htmPage.OnLoadResource = [](int32_t kind, const std::string& url, bool& discard) {
      discard = kind != ui::kHtmlResourceImage || url.find("blocked") != std::string::npos;
    };
    htmPage.OnElementEvent = [this](int32_t code, const ui::HtmlElement& element) {
      events.emplace_back(code, element.Attribute("href"));
      if (element.Attribute("href") == "app:next") htmPage.SetRootHtml("<p>Side to</p>");
    };
  }

  ui::HtmLayout htmPage{*this, "htmPage"};
  std::vector<std::pair<int32_t, std::string>> events;
};

class FrontendHtmLayoutView : public ::testing::Test {
 protected:
  std::shared_ptr<QtDesktop> desktop = std::make_shared<QtDesktop>();
  ui::ScopedDesktop scope{desktop};
  PageForm form;
  QTemporaryDir dir;

  QTextBrowser* Browser() {
    FormWindow* window = desktop->WindowOf(form);
    return window != nullptr ? window->findChild<QTextBrowser*>(QStringLiteral("htmPage"))
                             : nullptr;
  }
  QString Picture(const char* name) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(image.save(path, "PNG"));
    return QUrl::fromLocalFile(path).toString();
  }
};

TEST_F(FrontendHtmLayoutView, ShowsTheDocumentAndOnlyThePicturesTheFormAllows) {
  const QString allowed = Picture("logo.png");
  const QString blocked = Picture("blocked.png");
  form.htmPage.SetStyleSheet("p { color: #0000ff; }");
  form.htmPage.SetRootHtml(QStringLiteral("<p>Velkommen</p><img src=\"%1\"><img src=\"%2\">")
                               .arg(allowed, blocked)
                               .toStdString());
  form.Show();
  QTextBrowser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Velkommen")));
  EXPECT_EQ(browser->document()->defaultStyleSheet(), QStringLiteral("p { color: #0000ff; }"));

  EXPECT_TRUE(browser->loadResource(QTextDocument::ImageResource, QUrl(allowed)).isValid());
  EXPECT_FALSE(browser->loadResource(QTextDocument::ImageResource, QUrl(blocked)).isValid());
  // A picture the page never named was never let through either.
  EXPECT_FALSE(
      browser->loadResource(QTextDocument::ImageResource, QUrl(Picture("other.png"))).isValid());
  // Nor anything but pictures.
  EXPECT_FALSE(browser->loadResource(QTextDocument::StyleSheetResource, QUrl(allowed)).isValid());
}

TEST_F(FrontendHtmLayoutView, AClickedLinkGoesToTheFormAndNeverNavigatesByItself) {
  form.htmPage.SetRootHtml(
      "<p>Side en</p><a href=\"app:next\">Neste</a> <a "
      "href=\"https://example.com/a?b=1&amp;c=2\">Ut</a>");
  form.Show();
  QTextBrowser* browser = Browser();
  ASSERT_NE(browser, nullptr);

  // A link the form does not act on: the event comes, the page stays.
  emit browser->anchorClicked(QUrl(QStringLiteral("https://example.com/a?b=1&c=2")));
  ASSERT_EQ(form.events.size(), 1U);
  EXPECT_EQ(form.events[0],
            std::make_pair(ui::kHtmlHyperlinkClick, std::string("https://example.com/a?b=1&c=2")));
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Side en")));
  EXPECT_TRUE(browser->source().isEmpty());

  // The form's own link: its handler puts the next page, and the browser follows the control.
  emit browser->anchorClicked(QUrl(QStringLiteral("app:next")));
  ASSERT_EQ(form.events.size(), 2U);
  EXPECT_EQ(form.events[1].second, "app:next");
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Side to")));
  EXPECT_FALSE(browser->toPlainText().contains(QStringLiteral("Side en")));
  EXPECT_TRUE(browser->source().isEmpty());
}

}  // namespace
}  // namespace frontend::qt
