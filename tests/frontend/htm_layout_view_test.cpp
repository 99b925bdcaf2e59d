/*
 * Checks that an HtmLayout control appears as a QTextBrowser named after the control. The browser
 * shows the root HTML and style sheet, loads a picture only when the form's OnLoadResource lets it
 * through, and passes clicked links to OnElementEvent without navigating. Web pictures are fetched
 * in the background and asked for once, and elements that the page hides by style are left out.
 * PageForm holds the two handlers, and the fixture writes PNG files to a temporary directory for
 * the local-picture test.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>
#include <string>
#include <vector>

#include "frontend/qt/htm_layout_view.h"
#include "frontend/qt/remote_image_loader.h"
#include "frontend/qt/qt_desktop.h"
#include "platform/ui/form.h"
#include "platform/ui/htm_layout.h"
#include "support/canned_http_server.h"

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
    // Discards anything that is not a picture, and any URL containing "blocked". For example, a
    // style sheet at logo.png is discarded, and so is the picture blocked.png.
    htmPage.OnLoadResource = [](int32_t kind, const std::string& url, bool& discard) {
      discard = kind != ui::kHtmlResourceImage || url.find("blocked") != std::string::npos;
    };
    // Records each event's code and href. For "app:next" it puts a new root page, which the
    // browser must then show.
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
  // The directory and the PNG files written into it are removed when the test ends.
  QTemporaryDir dir;

  QTextBrowser* Browser() {
    FormWindow* window = desktop->WindowOf(form);
    return window != nullptr ? window->findChild<QTextBrowser*>(QStringLiteral("htmPage"))
                             : nullptr;
  }
  // Writes a 4x4 red PNG under the given name and returns its file URL, in the form the page's img
  // tags use.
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

  // Calls loadResource as layout would, so the checks see exactly what the view returns for each
  // picture.
  EXPECT_TRUE(browser->loadResource(QTextDocument::ImageResource, QUrl(allowed)).isValid());
  EXPECT_FALSE(browser->loadResource(QTextDocument::ImageResource, QUrl(blocked)).isValid());
  // A picture the page never named was never let through either.
  EXPECT_FALSE(
      browser->loadResource(QTextDocument::ImageResource, QUrl(Picture("other.png"))).isValid());
  // Nor anything but pictures.
  EXPECT_FALSE(browser->loadResource(QTextDocument::StyleSheetResource, QUrl(allowed)).isValid());
}

TEST_F(FrontendHtmLayoutView, RulesGivenAsAStyleElementStyleTheDocument) {
  // The rules come wrapped in a style element whose closing tag is in capitals. The view drops the
  // wrapper and keeps only the rules.
  form.htmPage.SetStyleSheet("<style>body { margin: 20px } .name { color: blue }</STYLE>");
  form.htmPage.SetRootHtml("<p>Konto: <span class='name'>demoas</span></p>");
  form.Show();
  QTextBrowser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->document()->defaultStyleSheet(),
            QStringLiteral("body { margin: 20px } .name { color: blue }"));
  QTextCursor name = browser->document()->find(QStringLiteral("demoas"));
  ASSERT_FALSE(name.isNull());
  // The .name rule reaches the span, so the text "demoas" is blue.
  EXPECT_EQ(name.charFormat().foreground().color(), QColor(Qt::blue));
}

TEST_F(FrontendHtmLayoutView, AClickedLinkGoesToTheFormAndNeverNavigatesByItself) {
  // The second link's href holds &amp;, and the event must report it decoded as a plain &.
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
  // An empty source shows that the browser loaded nothing by itself.
  EXPECT_TRUE(browser->source().isEmpty());

  // The form's own link: its handler puts the next page, and the browser follows the control.
  emit browser->anchorClicked(QUrl(QStringLiteral("app:next")));
  ASSERT_EQ(form.events.size(), 2U);
  EXPECT_EQ(form.events[1].second, "app:next");
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Side to")));
  EXPECT_FALSE(browser->toPlainText().contains(QStringLiteral("Side en")));
  EXPECT_TRUE(browser->source().isEmpty());
}

// A PNG of a red square as a server sends it.
std::string PngBytes() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

TEST_F(FrontendHtmLayoutView, APictureFromTheWebComesInTheBackgroundAndIsAskedForOnce) {
  const std::string png = PngBytes();
  // Only GET /logo.png gets the picture; every other request gets 404. The trailing space in the
  // match keeps a longer path from counting.
  test_support::CannedHttpServer server([&](const test_support::CannedHttpServer::Request& r) {
    if (r.head.find("GET /logo.png ") == 0) {
      return test_support::CannedHttpServer::Response("200 OK", "Content-Type: image/png\r\n", png);
    }
    return test_support::CannedHttpServer::Response("404 Not Found", "", "");
  });
  const QString logo = QString::fromStdString(server.Url("/logo.png"));
  const QString missing = QString::fromStdString(server.Url("/missing.png"));
  const QString blocked = QString::fromStdString(server.Url("/blocked.png"));
  form.htmPage.SetRootHtml(QStringLiteral("<p>Logo</p><img src=\"%1\"><img src=\"%2\"><img src=\"%3\">")
                               .arg(logo, missing, blocked)
                               .toStdString());
  form.Show();
  QTextBrowser* browser = Browser();
  ASSERT_NE(browser, nullptr);

  // The window is drawn at once; the picture comes when the server has answered.
  QElapsedTimer waited;
  waited.start();
  // The first call starts the fetch and returns nothing. The loop runs the event loop in 20 ms
  // steps for up to 10 seconds until the answer turns into a picture.
  while (!browser->loadResource(QTextDocument::ImageResource, QUrl(logo)).isValid() &&
         waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  const QVariant picture = browser->loadResource(QTextDocument::ImageResource, QUrl(logo));
  ASSERT_TRUE(picture.isValid());
  EXPECT_EQ(picture.value<QImage>().size(), QSize(4, 4));
  // The picture is also kept as a document resource, so later layouts find it without another
  // request.
  EXPECT_TRUE(browser->document()->resource(QTextDocument::ImageResource, QUrl(logo)).isValid());

  // A picture the server has not is asked for once, however often the page is laid out;
  // one the form refused is never asked for.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(browser->loadResource(QTextDocument::ImageResource, QUrl(missing)).isValid());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // Counts the requests whose head starts with the given request line.
  const auto asked = [&](const char* line) {
    int count = 0;
    for (const auto& request : server.Requests()) count += request.head.find(line) == 0 ? 1 : 0;
    return count;
  };
  waited.restart();
  // Waits for the one request for missing.png to reach the server, so the count below is not read
  // too early.
  while (asked("GET /missing.png ") == 0 && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_FALSE(browser->loadResource(QTextDocument::ImageResource, QUrl(missing)).isValid());
  EXPECT_EQ(asked("GET /missing.png "), 1);
  // blocked.png is never requested, because OnLoadResource discards its URL.
  EXPECT_EQ(asked("GET /blocked.png "), 0);
}

TEST_F(FrontendHtmLayoutView, AnElementThePageHidesIsNotDrawn) {
  form.htmPage.SetRootHtml(
      "<p><a href='x'>Opprett konto</a> <span id='loader' style='display:none'>Laster</span></p>");
  form.Show();
  QTextBrowser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  // The link text is drawn, but the span hidden with display:none is not.
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Opprett konto")));
  EXPECT_FALSE(browser->toPlainText().contains(QStringLiteral("Laster")));
}

}  // namespace
}  // namespace frontend::qt
