#include "frontend/qt/htm_layout_view.h"

#include <QTextDocument>

namespace frontend::qt {

namespace ui = platform::ui;

HtmLayoutBrowser::HtmLayoutBrowser(const ui::HtmLayout& html, QWidget* parent)
    : QTextBrowser(parent), m_html(html) {}

QVariant HtmLayoutBrowser::loadResource(int type, const QUrl& name) {
  // Only images, and only those the form's resource handler did not refuse; anything
  // else the page names (style sheets, other pages) stays unloaded.
  if (type != QTextDocument::ImageResource) return {};
  bool allowed = false;
  for (const ui::HtmlResourceRequest& request : m_html.ResourceRequests()) {
    if (request.kind != ui::kHtmlResourceImage) continue;
    const QString url = QString::fromStdString(request.url);
    if (url == name.toString() || QUrl(url) == name) allowed = !request.discarded;
  }
  // Local files only: the browser has no network, and a remote picture stays blank.
  return allowed ? QTextBrowser::loadResource(type, name) : QVariant();
}

HtmLayoutView::HtmLayoutView(ui::HtmLayout& html, QWidget* parent,
                             std::function<void()> after_event)
    : ControlView(html, new HtmLayoutBrowser(html, parent), std::move(after_event)),
      m_html(html),
      m_widget(static_cast<QTextBrowser*>(Widget())) {
  m_widget->setOpenLinks(false);
  m_widget->setOpenExternalLinks(false);
  QObject::connect(m_widget, &QTextBrowser::anchorClicked, m_widget, [this](const QUrl& url) {
    // The href as the document wrote it, so that the form sees its own link.
    std::string target = url.toString().toStdString();
    for (const ui::HtmlElement* link : m_html.Links()) {
      const QString href = QString::fromStdString(link->Attribute("href"));
      if (QUrl(href) == url || href == url.toString()) {
        target = link->Attribute("href");
        break;
      }
    }
    m_html.FollowLink(target);
    AfterEvent();
  });
}

void HtmLayoutView::SyncState() {
  if (m_html.Html() == m_shown_html && m_html.StyleSheet() == m_shown_style) return;
  m_shown_html = m_html.Html();
  m_shown_style = m_html.StyleSheet();
  m_widget->document()->setDefaultStyleSheet(QString::fromStdString(m_shown_style));
  m_widget->setHtml(QString::fromStdString(m_shown_html));
}

}  // namespace frontend::qt
