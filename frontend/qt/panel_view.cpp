/*
 * Shows a layout panel as a frame with an optional sunken edge and a centred, word-wrapped caption
 * label behind its children. SyncState reads the colours, margin, border width and appearance from
 * the control's properties on every sync. It sets the contents margins, which ChildOrigin then
 * reports so children sit inside the margin.
 */
#include "frontend/qt/panel_view.h"

#include <qdrawutil.h>
#include <QLabel>
#include <QPainter>

#include "frontend/qt/appearance.h"

namespace frontend::qt {

namespace {
// Converts the BorderWidth property, counted in pixels, to twips for PixelsAt.
constexpr float kTwipsPerPixel = 15;
// The Appearance property value that draws the sunken edge.
constexpr int32_t k3D = 1;
}  // namespace

PanelFrame::PanelFrame(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
}

void PanelFrame::SetSunkenEdge(int pixels) {
  // Skips the repaint when the width is unchanged, since SyncState calls this on every refresh.
  if (pixels == m_sunken_edge) return;
  m_sunken_edge = pixels;
  update();
}

void PanelFrame::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (m_sunken_edge <= 0) return;
  QPainter painter(this);
  // Draws a sunken shade panel over the whole widget, with the margin's width as its line width.
  qDrawShadePanel(&painter, rect(), palette(), true, m_sunken_edge);
}

PanelView::PanelView(platform::ui::C1Elastic& panel, QWidget* parent,
                     std::function<void()> after_event)
    : ControlView(panel, new PanelFrame(parent), std::move(after_event)),
      m_panel(panel),
      m_widget(static_cast<PanelFrame*>(Widget())),
      m_caption(new QLabel(m_widget)) {
  m_caption->setObjectName(ViewName(panel) + QStringLiteral(".caption"));
  m_caption->setTextFormat(Qt::PlainText);
  m_caption->setAlignment(Qt::AlignCenter);
  m_caption->setWordWrap(true);
  m_caption->hide();
}

QPoint PanelView::ChildOrigin() const {
  return m_widget->contentsRect().topLeft();
}

void PanelView::SyncState() {
  m_widget->setAutoFillBackground(true);
  if (const auto color = m_panel.Property("BackColor").ToInt32())
    ApplyColor(*m_widget, QPalette::Window, *color);
  // The margin in pixels rounded at its place on the form, as the controls inside are.
  const QRectF place = FormTwips();
  const double margin = m_panel.MarginTwips();
  // Each side is rounded at its own place on the form, so the margin lines up with children
  // rounded the same way.
  m_widget->setContentsMargins(PixelsAt(place.left(), margin), PixelsAt(place.top(), margin),
                               PixelsAt(place.right() - margin, margin),
                               PixelsAt(place.bottom() - margin, margin));
  const int border = std::max(0, m_panel.Property("BorderWidth").ToInt32().value_or(0));
  const bool sunken = m_panel.Property("Appearance").ToInt32().value_or(0) == k3D;
  // Example: BorderWidth 2 becomes 30 twips, which are then rounded to pixels at the panel's left
  // edge.
  m_widget->SetSunkenEdge(sunken ? PixelsAt(place.left(), border * kTwipsPerPixel) : 0);

  const QString caption = QString::fromStdString(m_panel.Caption());
  m_caption->setText(caption);
  if (const auto color = m_panel.Property("ForeColor").ToInt32())
    ApplyColor(*m_caption, QPalette::WindowText, *color);
  // The caption fills the contents rect and is lowered below the children, so it sits in the
  // middle of the room left for them and behind them.
  m_caption->setGeometry(m_widget->contentsRect());
  m_caption->setVisible(!caption.isEmpty());
  m_caption->lower();
}

}  // namespace frontend::qt
