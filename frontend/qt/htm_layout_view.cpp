/*
 * Shows an HTML control in a QTextBrowser. HtmLayoutView::SyncState passes the form's image
 * answers to the browser before it loads the document with hidden elements stripped. As Qt lays
 * the page out, loadResource checks each picture against those answers. Remote pictures come from
 * the loader, and ImageArrived lays the page out again when one arrives.
 */
#include "frontend/qt/htm_layout_view.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <optional>

#include "frontend/qt/hidden_elements.h"

namespace frontend::qt {

namespace ui = platform::ui;

HtmLayoutBrowser::HtmLayoutBrowser(QWidget* parent, RemoteImageLoader::Fetch fetch)
    : QTextBrowser(parent), m_remote(new RemoteImageLoader(this, std::move(fetch))) {
  m_remote->OnArrived = [this](const QUrl& url) { ImageArrived(url); };
}

void HtmLayoutBrowser::SetImageAnswers(const std::vector<ui::HtmlResourceRequest>& requests) {
  m_image_allowed.clear();
  for (const ui::HtmlResourceRequest& request : requests) {
    if (request.kind != ui::kHtmlResourceImage) continue;
    // QHash::insert replaces an existing value, so when a URL is requested twice the later request
    // decides. A discarded request means the picture is refused.
    m_image_allowed.insert(QUrl(QString::fromStdString(request.url)), !request.discarded);
  }
}

QVariant HtmLayoutBrowser::loadResource(int type, const QUrl& name) {
  // Only images, and only those the form's resource handler did not refuse; anything
  // else the page names (style sheets, other pages) stays unloaded.
  if (type != QTextDocument::ImageResource || !m_image_allowed.value(name, false)) return {};
  // Allowed local pictures go through QTextBrowser's own loading.
  if (!RemoteImageLoader::IsRemote(name)) return QTextBrowser::loadResource(type, name);
  // An empty answer leaves the picture out until the loader reports it through OnArrived and
  // ImageArrived lays the page out again.
  if (std::optional<QImage> image = m_remote->Image(name)) return *image;
  return {};
}

void HtmLayoutBrowser::ImageArrived(const QUrl& url) {
  if (std::optional<QImage> image = m_remote->Image(url)) {
    document()->addResource(QTextDocument::ImageResource, url, *image);
  }
  // The whole document is marked dirty even when no image came back, so the page is laid out again
  // either way.
  document()->markContentsDirty(0, document()->characterCount());
  viewport()->update();
}

HtmLayoutView::HtmLayoutView(ui::HtmLayout& html, QWidget* parent,
                             std::function<void()> after_event)
    : ControlView(html, new HtmLayoutBrowser(parent), std::move(after_event)),
      m_html(html),
      m_widget(static_cast<HtmLayoutBrowser*>(Widget())) {
  m_widget->setOpenLinks(false);
  m_widget->setOpenExternalLinks(false);
  QObject::connect(m_widget, &QTextBrowser::anchorClicked, m_widget, [this](const QUrl& url) {
    // The href as the document wrote it, so that the form sees its own link.
    std::string target = url.toString().toStdString();
    // A link's href is matched both as a parsed URL and as text. The first match decides, and with
    // no match the URL's own text is passed on.
    for (const ui::HtmlElement* link : m_html.Links()) {
      const QString href = QString::fromStdString(link->Attribute("href"));
      if (QUrl(href) == url || href == url.toString()) {
        target = link->Attribute("href");
        break;
      }
    }
    Handle([this, &target] { m_html.FollowLink(target); });
  });
}

void HtmLayoutView::SyncState() {
  // setHtml would reset the scroll place, so an unchanged document and style are left alone.
  if (m_html.Html() == m_shown_html && m_html.StyleSheet() == m_shown_style) return;
  m_shown_html = m_html.Html();
  m_shown_style = m_html.StyleSheet();
  m_widget->SetImageAnswers(m_html.ResourceRequests());
  // The forms give their rules as an HTML style element; the document wants the rules.
  static const QRegularExpression style_tags(QStringLiteral("</?style[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
  // Only the style element's tags are removed; the rules between them stay.
  m_widget->document()->setDefaultStyleSheet(
      QString::fromStdString(m_shown_style).remove(style_tags));
  m_widget->setHtml(QString::fromStdString(RemoveHiddenElements(m_shown_html)));
}

}  // namespace frontend::qt
