#include "frontend/qt/user_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

namespace frontend::qt {

namespace {

// The key code Qt gives a character: the upper-case letter's code for Latin and most
// other scripts; a character beyond one UTF-16 unit has none.
int KeyOf(const QString& character) {
  if (character.size() != 1) return Qt::Key_unknown;
  return static_cast<int>(character.at(0).toUpper().unicode());
}

// Where the anchor with the href starts in the document, or -1.
int AnchorPosition(const QTextDocument& document, const QString& href) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || !fragment.charFormat().isAnchor()) continue;
      const QString anchor = fragment.charFormat().anchorHref();
      if (anchor == href || QUrl(anchor) == QUrl(href)) return fragment.position();
    }
  }
  return -1;
}

}  // namespace

void ClickAt(QWidget& widget, QPoint point) {
  // The window clicked in becomes the active one, as the window manager makes it, so that
  // focus and keys go where a person's would.
  QWidget* window = widget.window();
  if (QApplication::activeWindow() != window) {
    window->activateWindow();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    QApplication::setActiveWindow(window);
#endif
  }
  // A press gives the focus to the first widget from there up that takes it on a click,
  // as the application does for a person's click, unless that one has it already.
  QPoint at = point;
  for (QWidget* candidate = &widget; candidate != nullptr; candidate = candidate->parentWidget()) {
    if (candidate->isEnabled() && candidate->rect().contains(at) &&
        (candidate->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
      candidate->setFocus(Qt::MouseFocusReason);
      break;
    }
    const QWidget* proxy = candidate->focusProxy() != nullptr ? candidate->focusProxy() : candidate;
    if (candidate->isWindow() || proxy->hasFocus()) break;
    at += candidate->pos();
  }
  const QPointF local(point);
  const QPointF global(widget.mapToGlobal(point));
  QPointer<QWidget> target(&widget);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target.data(), &press);
  // The press may have taken the widget away (a form that closes on it).
  if (target.isNull()) return;
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target.data(), &release);
}

void ClickButton(QAbstractButton& button) {
  QPoint point = button.rect().center();
  if (button.isCheckable() && !button.inherits("QPushButton")) {
    // A check box takes clicks on its box and text only, which need not fill the widget.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    const QStyle::SubElement element = qobject_cast<QRadioButton*>(&button) != nullptr
                                           ? QStyle::SE_RadioButtonClickRect
                                           : QStyle::SE_CheckBoxClickRect;
    const QRect hit = button.style()->subElementRect(element, &option, &button) & button.rect();
    if (!hit.isEmpty()) point = hit.center();
  }
  ClickAt(button, point);
}

void PressKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QPointer<QWidget> target(&widget);
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target.data(), &press);
  if (target.isNull()) return;
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target.data(), &release);
}

void TypeText(QWidget& widget, const QString& text) {
  QPointer<QWidget> target(&widget);
  for (qsizetype i = 0; i < text.size() && !target.isNull();) {
    // A character beyond the first plane is two units and one key.
    const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, length);
    PressKey(*target, KeyOf(character), Qt::NoModifier, character);
    i += length;
  }
}

bool ClickRow(QTreeWidget& list, int row) {
  QTreeWidgetItem* item = list.topLevelItem(row);
  if (item == nullptr) return false;
  list.scrollToItem(item);
  const QRect rect = list.visualItemRect(item);
  if (rect.isEmpty()) return false;
  // Near the row's left end: the first visible column, whatever the widths.
  const QPoint point(rect.left() + std::min(rect.width() / 2, 20), rect.center().y());
  if (!list.viewport()->rect().contains(point)) return false;
  ClickAt(*list.viewport(), point);
  return true;
}

bool ClickAnchor(QTextBrowser& browser, const QString& href) {
  const int position = AnchorPosition(*browser.document(), href);
  if (position < 0) return false;
  // The first character of the anchor: from its left edge to the next one's.
  QTextCursor cursor(browser.document());
  cursor.setPosition(position);
  browser.setTextCursor(cursor);
  browser.ensureCursorVisible();
  const QRect left = browser.cursorRect(cursor);
  cursor.setPosition(position + 1);
  const QRect right = browser.cursorRect(cursor);
  const int x = right.top() == left.top() && right.left() > left.left()
                    ? (left.left() + right.left()) / 2
                    : left.left() + 2;
  const QPoint point(x, left.center().y());
  if (!browser.viewport()->rect().contains(point)) return false;
  ClickAt(*browser.viewport(), point);
  return true;
}

}  // namespace frontend::qt
