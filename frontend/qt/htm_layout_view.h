#pragma once
#include <QHash>
#include <QTextBrowser>
#include <string>
#include <vector>

#include "frontend/qt/control_view.h"
#include "frontend/qt/remote_image_loader.h"
#include "platform/ui/htm_layout.h"

namespace frontend::qt {

// The browser of an HTML view: every resource goes through what the control recorded of
// the form's answers. It keeps its own copy of them, since Qt may lay the page out again
// at any time, even after the form is gone.
class HtmLayoutBrowser : public QTextBrowser {
 public:
  explicit HtmLayoutBrowser(QWidget* parent,
                            RemoteImageLoader::Fetch fetch = RemoteImageLoader::HttpFetch);
  // The form's answers for the pictures the documents named, the last answer for a
  // picture counting.
  void SetImageAnswers(const std::vector<platform::ui::HtmlResourceRequest>& requests);
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  // A picture from the web has come: the page is laid out again to draw it.
  void ImageArrived(const QUrl& url);

  QHash<QUrl, bool> m_image_allowed;
  RemoteImageLoader* m_remote;
};

// An HTML view as a plain rich-text browser: no scripts, no network. A clicked link never
// navigates by itself; it goes to the control as the user following it, and the form's
// element event decides what happens. Images show only when the form let them through;
// those from the web are fetched in the background and drawn when they come.
class HtmLayoutView : public ControlView {
 public:
  HtmLayoutView(platform::ui::HtmLayout& html, QWidget* parent, std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  platform::ui::HtmLayout& m_html;
  HtmLayoutBrowser* m_widget;
  // What the browser shows, so that a Sync without a new document keeps the scroll place.
  std::string m_shown_html;
  std::string m_shown_style;
};

}  // namespace frontend::qt
