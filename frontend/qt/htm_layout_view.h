#pragma once
#include <QTextBrowser>
#include <string>

#include "frontend/qt/control_view.h"
#include "platform/ui/htm_layout.h"

namespace frontend::qt {

// An HTML view as a plain rich-text browser: no scripts, no network. A clicked link never
// navigates by itself; it goes to the control as the user following it, and the form's
// element event decides what happens. Images show only when the form let them through.
class HtmLayoutView : public ControlView {
 public:
  HtmLayoutView(platform::ui::HtmLayout& html, QWidget* parent, std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  platform::ui::HtmLayout& m_html;
  QTextBrowser* m_widget;
  // What the browser shows, so that a Sync without a new document keeps the scroll place.
  std::string m_shown_html;
  std::string m_shown_style;
};

// The browser of an HTML view: every resource goes through what the control recorded of
// the form's answers.
class HtmLayoutBrowser : public QTextBrowser {
 public:
  HtmLayoutBrowser(const platform::ui::HtmLayout& html, QWidget* parent);
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  const platform::ui::HtmLayout& m_html;
};

}  // namespace frontend::qt
