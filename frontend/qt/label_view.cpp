#include "frontend/qt/label_view.h"

#include "frontend/qt/appearance.h"

namespace frontend::qt {

namespace ui = platform::ui;

namespace {
Qt::Alignment LabelAlignment(int32_t alignment) {
  switch (alignment) {
    case ui::vbRightJustify:
      return Qt::AlignRight | Qt::AlignTop;
    case ui::vbCenter:
      return Qt::AlignHCenter | Qt::AlignTop;
    default:
      return Qt::AlignLeft | Qt::AlignTop;
  }
}
}  // namespace

LabelView::LabelView(ui::Label& label, QWidget* parent, std::function<void()> after_event)
    : ControlView(label, new QLabel(parent), std::move(after_event)),
      m_label(label),
      m_widget(static_cast<QLabel*>(Widget())) {
  // Captions are plain text; a form's "<" must not start markup.
  m_widget->setTextFormat(Qt::PlainText);
  m_widget->setWordWrap(true);
}

void LabelView::SyncState() {
  // Captions break lines with CR LF or a lone CR, as the forms' texts do.
  QString caption = QString::fromStdString(m_label.Caption());
  caption.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  m_widget->setText(caption);
  m_widget->setAlignment(LabelAlignment(m_label.Alignment()));
  m_widget->setFont(FontOf(m_label.Font()));
  ApplyColor(*m_widget, QPalette::WindowText, m_label.ForeColor());
  // A transparent label lets the form show through.
  const bool opaque = m_label.BackStyle() == ui::vbOpaque;
  m_widget->setAutoFillBackground(opaque);
  if (opaque) ApplyColor(*m_widget, QPalette::Window, m_label.BackColor());
}

}  // namespace frontend::qt
