#include "frontend/qt/vx_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace frontend::qt {

namespace ui = platform::ui;

namespace {

constexpr float kTwipsPerUnit = 15;
// Room between the caption column and the fields, around the fields, and the size of a
// field the layout does not place, in the control's units.
constexpr int kCaptionGap = 8;
constexpr int kMargin = 10;
constexpr int kRowGap = 9;
constexpr int kFreeWidth = 200;
constexpr int kFreeHeight = 21;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Later, not now: the widget whose click changed the form may still be in its signal.
void Retire(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  widget->deleteLater();
}

}  // namespace

VxView::VxView(ui::Vx& vx, QWidget* parent, std::function<void()> after_event)
    : ControlView(vx, new QScrollArea(parent), std::move(after_event)),
      m_vx(vx),
      m_scroll(static_cast<QScrollArea*>(Widget())),
      m_fields(new QWidget) {
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(false);
  m_scroll->setFocusPolicy(Qt::NoFocus);
  // The fields lie on whatever their container shows.
  m_scroll->viewport()->setAutoFillBackground(false);
  m_fields->setObjectName(ViewName(vx) + QStringLiteral(".fields"));
  m_fields->setAutoFillBackground(false);
  m_scroll->setWidget(m_fields);
}

int VxView::Units(int units) const {
  return Scale().ToPixels(static_cast<float>(units) * kTwipsPerUnit);
}

std::string VxView::Shape() const {
  std::string shape;
  for (int32_t field = 1; field <= m_vx.FieldCount(); ++field) {
    const ui::VxPlace place = m_vx.FieldPlace(field);
    shape += m_vx.FieldName(field) + '\x1f' + m_vx.FieldType(field) + '\x1f' +
             m_vx.FieldLabel(field) + '\x1f' + std::to_string(place.left) + ',' +
             std::to_string(place.top) + ',' + std::to_string(place.width) + ',' +
             std::to_string(place.height) + '\x1e';
  }
  return shape;
}

void VxView::Rebuild() {
  for (const Row& row : m_rows) {
    for (QWidget* widget : {static_cast<QWidget*>(row.caption), static_cast<QWidget*>(row.edit),
                            static_cast<QWidget*>(row.toggle), static_cast<QWidget*>(row.button),
                            static_cast<QWidget*>(row.label)}) {
      Retire(widget);
    }
  }
  m_rows.assign(static_cast<size_t>(m_vx.FieldCount()), Row{});
  for (int32_t field = 1; field <= m_vx.FieldCount(); ++field) AddRow(field);
}

void VxView::RebuildButtons() {
  for (QPushButton* button : m_added) Retire(button);
  m_added.clear();
  for (int32_t number = 1; number <= m_vx.AddedButtonCount(); ++number) {
    // The one picture the forms give their added buttons is an arrow down (save to disk).
    auto* button = new QPushButton(m_fields);
    button->setIcon(button->style()->standardIcon(QStyle::SP_ArrowDown));
    button->setObjectName(QStringLiteral("button:%1").arg(number));
    QObject::connect(button, &QPushButton::clicked, button, [this, number] {
      Handle([this, number] { m_vx.PressButton(ui::kVxAddedButtonBase + number); });
    });
    button->show();
    m_added.push_back(button);
  }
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
      toggle = new QCheckBox(caption, m_fields);
    } else {
      // The form decides which options go together; Qt must not untick the others.
      auto* option = new QRadioButton(caption, m_fields);
      option->setAutoExclusive(false);
      toggle = option;
    }
    // clicked comes from the user only; the control decides, Sync shows its answer.
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [this, field] {
      Handle([this, field] { m_vx.ToggleField(field); });
    });
    editor = row.toggle = toggle;
  } else if (type == "button") {
    auto* button = new QPushButton(caption.isEmpty() ? name : caption, m_fields);
    QObject::connect(button, &QPushButton::clicked, button, [this, field] {
      Handle([this, field] { m_vx.PressButton(field); });
    });
    editor = row.button = button;
  } else {
    row.caption = new QLabel(caption, m_fields);
    row.caption->setObjectName(QStringLiteral("label:") + name);
    row.caption->setTextFormat(Qt::PlainText);
    row.caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row.caption->show();
    if (type == "label") {
      row.label = new QLabel(m_fields);
      row.label->setTextFormat(Qt::PlainText);
      row.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      editor = row.label;
    } else {
      row.edit = new QLineEdit(m_fields);
      if (type == "password") row.edit->setEchoMode(QLineEdit::Password);
      // textEdited comes from the user only, never from Sync's setText.
      QObject::connect(row.edit, &QLineEdit::textEdited, row.edit,
                       [this, field](const QString& text) {
                         Handle([&] { m_vx.EnterField(field, text.toStdString()); });
                       });
      editor = row.edit;
      if (type == "browse") {
        auto* browse = new QToolButton(m_fields);
        browse->setText(QStringLiteral("..."));
        browse->setObjectName(QStringLiteral("browse:") + name);
        QObject::connect(browse, &QToolButton::clicked, browse, [this, field] {
          Handle([this, field] { m_vx.PressButton(field); });
        });
        browse->show();
        row.button = browse;
      }
    }
  }
  editor->setObjectName(QStringLiteral("field:") + name);
  editor->show();
}

void VxView::Arrange() {
  int caption_width = 0;
  for (const Row& row : m_rows) {
    if (row.caption != nullptr)
      caption_width = std::max(caption_width, row.caption->sizeHint().width());
  }
  const int column = caption_width > 0 ? caption_width + Units(kCaptionGap) : 0;
  QRect used;
  // Placed fields first; the others then follow in rows under them.
  std::vector<int32_t> free;
  auto place = [&](int32_t field, const QRect& at) {
    const Row& row = m_rows[static_cast<size_t>(field - 1)];
    QRect rect = at.translated(column, 0);
    // A field is never lower than its font needs.
    for (const QWidget* widget :
         {static_cast<QWidget*>(row.edit), static_cast<QWidget*>(row.toggle),
          static_cast<QWidget*>(row.label)}) {
      if (widget != nullptr)
        rect.setHeight(std::max(rect.height(), widget->minimumSizeHint().height()));
    }
    if (row.button != nullptr && row.edit == nullptr)
      rect.setHeight(std::max(rect.height(), row.button->minimumSizeHint().height()));
    if (row.caption != nullptr)
      row.caption->setGeometry(at.x(), rect.y(), caption_width, rect.height());
    if (row.edit != nullptr && row.button != nullptr) {
      // A browse field: the text, then its button at the right end.
      const int button_width = std::max(row.button->sizeHint().width(), rect.height());
      row.edit->setGeometry(rect.adjusted(0, 0, -button_width - Units(2), 0));
      row.button->setGeometry(rect.right() - button_width + 1, rect.y(), button_width,
                              rect.height());
    } else {
      for (QWidget* widget :
           {static_cast<QWidget*>(row.edit), static_cast<QWidget*>(row.toggle),
            static_cast<QWidget*>(row.button), static_cast<QWidget*>(row.label)}) {
        if (widget != nullptr) widget->setGeometry(rect);
      }
    }
    used |= rect;
    if (row.caption != nullptr) used |= row.caption->geometry();
  };
  for (int32_t field = 1; field <= static_cast<int32_t>(m_rows.size()); ++field) {
    if (m_vx.FieldType(field) == "hidden") continue;
    const ui::VxPlace at = m_vx.FieldPlace(field);
    if (at.width <= 0 || at.height <= 0) {
      free.push_back(field);
      continue;
    }
    place(field, QRect(Units(at.left), Units(at.top), Units(at.width), Units(at.height)));
  }
  for (int32_t field : free) {
    const int top = used.isEmpty() ? Units(kMargin) : used.bottom() + 1 + Units(kRowGap);
    place(field, QRect(Units(kMargin), top, Units(kFreeWidth), Units(kFreeHeight)));
  }
  // An added button is as high as a field; one the form put nowhere goes under the fields.
  for (size_t i = 0; i < m_added.size(); ++i) {
    const int side = std::max(Units(kFreeHeight), m_added[i]->minimumSizeHint().height());
    const ui::VxPlace at = m_vx.AddedButtonPlace(static_cast<int32_t>(i + 1));
    QRect rect(column + Units(at.left), Units(at.top), side, side);
    if (at.left == 0 && at.top == 0) {
      rect.moveTo(column + Units(kMargin),
                  used.isEmpty() ? Units(kMargin) : used.bottom() + 1 + Units(kRowGap));
    }
    m_added[i]->setGeometry(rect);
    used |= rect;
  }
  m_fields->resize(used.isEmpty() ? QSize()
                                  : QSize(used.right() + 1 + Units(kMargin),
                                          used.bottom() + 1 + Units(kMargin)));
}

void VxView::SyncState() {
  const std::string shape = Shape();
  if (shape != m_shape) {
    m_shape = shape;
    Rebuild();
  }
  // Buttons come and go on their own, without rebuilding the fields under the user.
  if (static_cast<int32_t>(m_added.size()) != m_vx.AddedButtonCount()) RebuildButtons();
  // A button says what it does where its picture alone does not.
  for (size_t i = 0; i < m_added.size(); ++i) {
    const QString tip = Q(m_vx.AddedButtonToolTip(static_cast<int32_t>(i + 1)));
    if (m_added[i]->toolTip() != tip) {
      m_added[i]->setToolTip(tip);
      m_added[i]->setAccessibleName(tip);
    }
  }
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
  Arrange();
}

std::vector<QWidget*> VxView::FocusWidgets() const {
  std::vector<QWidget*> widgets;
  for (const Row& row : m_rows) {
    for (QWidget* widget : {static_cast<QWidget*>(row.edit), static_cast<QWidget*>(row.toggle),
                            static_cast<QWidget*>(row.button)}) {
      if (widget != nullptr) widgets.push_back(widget);
    }
  }
  widgets.insert(widgets.end(), m_added.begin(), m_added.end());
  return widgets;
}

QWidget* VxView::FocusTarget() const {
  const int32_t field = m_vx.FocusedField();
  if (field >= 1 && field <= static_cast<int32_t>(m_rows.size())) {
    const Row& row = m_rows[static_cast<size_t>(field - 1)];
    for (QWidget* widget : {static_cast<QWidget*>(row.edit), static_cast<QWidget*>(row.toggle),
                            static_cast<QWidget*>(row.button)}) {
      if (widget != nullptr) return widget;
    }
  }
  return ControlView::FocusTarget();
}

void VxView::UserFocused(QWidget* widget) {
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const Row& row = m_rows[i];
    if (widget == row.edit || widget == row.toggle || widget == row.button) {
      Handle([this, i] { m_vx.SetFieldFocus(static_cast<int32_t>(i + 1)); });
      return;
    }
  }
  ControlView::UserFocused(widget);
}

}  // namespace frontend::qt
