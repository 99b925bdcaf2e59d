#include "frontend/qt/vx_view.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace frontend::qt {

namespace ui = platform::ui;

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

VxView::VxView(ui::Vx& vx, QWidget* parent, std::function<void()> after_event)
    : ControlView(vx, new QWidget(parent), std::move(after_event)), m_vx(vx) {
  auto* outer = new QVBoxLayout(Widget());
  m_form = new QFormLayout;
  m_buttons = new QHBoxLayout;
  outer->addLayout(m_form);
  outer->addLayout(m_buttons);
  outer->addStretch();
}

std::string VxView::Shape() const {
  std::string shape;
  for (int32_t field = 1; field <= m_vx.FieldCount(); ++field) {
    shape += m_vx.FieldName(field) + '\x1f' + m_vx.FieldType(field) + '\x1f' +
             m_vx.FieldLabel(field) + '\x1e';
  }
  return shape;
}

void VxView::Rebuild() {
  // Later, not now: the widget whose click reloaded the layout is still in its signal.
  while (m_form->rowCount() > 0) {
    const QFormLayout::TakeRowResult row = m_form->takeRow(0);
    for (QLayoutItem* item : {row.labelItem, row.fieldItem}) {
      if (item == nullptr) continue;
      if (item->widget() != nullptr) item->widget()->deleteLater();
      delete item;
    }
  }
  m_rows.assign(static_cast<size_t>(m_vx.FieldCount()), Row{});
  for (int32_t field = 1; field <= m_vx.FieldCount(); ++field) AddRow(field);
}

void VxView::RebuildButtons() {
  while (QLayoutItem* item = m_buttons->takeAt(0)) {
    if (item->widget() != nullptr) item->widget()->deleteLater();
    delete item;
  }
  for (int32_t number = 1; number <= m_vx.AddedButtonCount(); ++number) {
    auto* button = new QPushButton(QString::number(number), Widget());
    button->setObjectName(QStringLiteral("button:%1").arg(number));
    QObject::connect(button, &QPushButton::clicked, button, [this, number] {
      m_vx.PressButton(ui::kVxAddedButtonBase + number);
      AfterEvent();
    });
    m_buttons->addWidget(button);
  }
  m_buttons->addStretch();
}

void VxView::AddRow(int32_t field) {
  const std::string type = m_vx.FieldType(field);
  if (type == "hidden") return;
  Row& row = m_rows[static_cast<size_t>(field - 1)];
  const QString name = Q(m_vx.FieldName(field));
  const QString caption = Q(m_vx.FieldLabel(field));
  QWidget* editor = nullptr;
  if (type == "check" || type == "option") {
    QAbstractButton* toggle = nullptr;
    if (type == "check") {
      toggle = new QCheckBox(Widget());
    } else {
      // The form decides which options go together; Qt must not untick the others.
      auto* option = new QRadioButton(Widget());
      option->setAutoExclusive(false);
      toggle = option;
    }
    // clicked comes from the user only; the control decides, Sync shows its answer.
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [this, field] {
      m_vx.ToggleField(field);
      AfterEvent();
    });
    editor = row.toggle = toggle;
  } else if (type == "button") {
    auto* button = new QPushButton(caption.isEmpty() ? name : caption, Widget());
    QObject::connect(button, &QPushButton::clicked, button, [this, field] {
      m_vx.PressButton(field);
      AfterEvent();
    });
    editor = row.button = button;
  } else if (type == "label") {
    row.label = new QLabel(Widget());
    editor = row.label;
  } else {
    row.edit = new QLineEdit(Widget());
    if (type == "password") row.edit->setEchoMode(QLineEdit::Password);
    // textEdited comes from the user only, never from Sync's setText.
    QObject::connect(row.edit, &QLineEdit::textEdited, row.edit,
                     [this, field](const QString& text) {
                       m_vx.EnterField(field, text.toStdString());
                       AfterEvent();
                     });
    editor = row.edit;
    if (type == "browse") {
      auto* box = new QWidget(Widget());
      auto* line = new QHBoxLayout(box);
      line->setContentsMargins(0, 0, 0, 0);
      auto* browse = new QToolButton(box);
      browse->setText(QStringLiteral("..."));
      browse->setObjectName(QStringLiteral("browse:") + name);
      QObject::connect(browse, &QToolButton::clicked, browse, [this, field] {
        m_vx.PressButton(field);
        AfterEvent();
      });
      row.edit->setParent(box);
      line->addWidget(row.edit);
      line->addWidget(browse);
      row.button = browse;
      row.edit->setObjectName(QStringLiteral("field:") + name);
      m_form->addRow(type == "button" ? QString() : caption, box);
      return;
    }
  }
  editor->setObjectName(QStringLiteral("field:") + name);
  m_form->addRow(type == "button" ? QString() : caption, editor);
}

void VxView::SyncState() {
  const std::string shape = Shape();
  if (shape != m_shape) {
    m_shape = shape;
    Rebuild();
  }
  // Buttons come and go on their own, without rebuilding the fields under the user.
  if (m_buttons->count() != m_vx.AddedButtonCount() + 1) RebuildButtons();
  for (int32_t field = 1; field <= m_vx.FieldCount(); ++field) {
    const Row& row = m_rows[static_cast<size_t>(field - 1)];
    const QString value = Q(m_vx.FieldValue(field));
    if (row.edit != nullptr) {
      // Setting the same text would move the user's cursor to the end. A read-only
      // field refuses the user's text in the control, and this puts its value back.
      if (row.edit->text() != value) row.edit->setText(value);
    }
    if (row.toggle != nullptr) row.toggle->setChecked(m_vx.FieldIsOn(field));
    if (row.label != nullptr) row.label->setText(value);
  }
}

}  // namespace frontend::qt
