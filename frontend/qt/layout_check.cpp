/*
 * Checks a form window's layout and returns one line of text for each problem it finds. First it
 * checks that each control the user should see has a visible widget of nonzero size. Then it walks
 * the widget tree and reports children that lie outside their parent's room, siblings that
 * overlap, and text that does not fit its label, button, text box, tab bar or tool bar. It also
 * reports letters the font cannot draw and sideways scroll bars that are not needed. Each line
 * starts with the widget's path below the window.
 */
#include "frontend/qt/layout_check.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <string_view>

#include "frontend/qt/form_window.h"
#include "frontend/qt/report_control_view.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"

namespace frontend::qt {

namespace ui = platform::ui;

namespace {

// Controls that are never seen at run time.
constexpr std::array<std::string_view, 3> kUnseenKinds{"Timer", "CommonDialog", "ImageManager"};

// Climbs from the widget toward the window, which is not included, and prefixes each ancestor's
// object name, or its class name when it has none. An example result is "QGroupBox/okButton".
std::string Path(const QWidget& widget, const QWidget& window) {
  std::string path;
  for (const QWidget* w = &widget; w != nullptr && w != &window; w = w->parentWidget()) {
    const QString name = w->objectName().isEmpty()
                             ? QString::fromLatin1(w->metaObject()->className())
                             : w->objectName();
    path = name.toStdString() + (path.empty() ? "" : "/" + path);
  }
  return path;
}

// Gives width x height + x + y, for example "80x24+10+5".
std::string Text(const QRect& rect) {
  return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+" +
         std::to_string(rect.x()) + "+" + std::to_string(rect.y());
}

// Gives width x height, for example "80x24".
std::string Text(const QSize& size) {
  return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// What the user sees of the text, without the mnemonic marks.
QString Shown(QString text) {
  // "&&" shows a literal ampersand, so it is set aside before the single marks go. For example,
  // "Save && &Quit" becomes "Save \x01 Quit" and then "Save & Quit".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// The letters of the text that no font on the machine can draw (they would show as
// boxes), for a font with its fallbacks.
QString Undrawable(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  QString missing;
  // Spaces and control characters are never reported. A missing letter is added once for each time
  // it occurs.
  for (const uint letter : text.toUcs4()) {
    if (QChar::isSpace(letter) || QChar::category(letter) == QChar::Other_Control) continue;
    if (!metrics.inFontUcs4(letter))
      missing += QString::fromUcs4(reinterpret_cast<const char32_t*>(&letter), 1);
  }
  return missing;
}

// The room a button's style leaves for its text.
QRect ButtonTextRoom(const QAbstractButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  // Check boxes and radio buttons have their own content elements. A push button keeps the default
  // element, but its default and flat features can change the room the style gives it.
  QStyle::SubElement element = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(&button) != nullptr) {
    element = QStyle::SE_CheckBoxContents;
  } else if (qobject_cast<const QRadioButton*>(&button) != nullptr) {
    element = QStyle::SE_RadioButtonContents;
  } else if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
    if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
  } else {
    // A tool button's text sits inside its frame and margin.
    const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button) / 2 +
                       button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
    return button.rect().adjusted(margin, margin, -margin, -margin);
  }
  return button.style()->subElementRect(element, &option, &button);
}

class Checker {
 public:
  explicit Checker(const FormWindow& window) : m_window(window) {}

  // The controls come first, then the widget tree. The problems are moved out, so each Checker
  // runs once.
  std::vector<std::string> Run() {
    CheckControls();
    Walk(m_window);
    return std::move(m_problems);
  }

 private:
  void Problem(const QWidget& widget, const std::string& what) {
    m_problems.push_back(Path(widget, m_window) + ": " + what);
  }

  // Every control the user should see has a widget with room in it.
  void CheckControls() {
    // A control counts as visible only when it and every container above it are visible.
    for (const ui::Control* control : m_window.Model().Controls()) {
      bool visible = true;
      for (const ui::Control* c = control; c != nullptr; c = c->Container())
        visible = visible && c->Visible();
      bool unseen = false;
      for (std::string_view kind : kUnseenKinds) unseen = unseen || kind == control->Kind();
      if (!visible || unseen) continue;
      const QWidget* widget = m_window.WidgetOf(*control);
      const std::string name = ViewName(*control).toStdString();
      // With no widget there is no path, so the line starts with the control's view name.
      if (widget == nullptr) {
        m_problems.push_back(name + ": visible control without a widget");
      } else if (!widget->isVisible()) {
        Problem(*widget, "visible control, hidden widget");
      } else if (widget->width() <= 0 || widget->height() <= 0) {
        Problem(*widget, "visible control, empty widget");
      }
    }
  }

  static bool IsQtsOwn(const QWidget& widget) {
    // Widgets whose children Qt makes and places itself.
    return qobject_cast<const QAbstractScrollArea*>(&widget) != nullptr ||
           qobject_cast<const QLineEdit*>(&widget) != nullptr ||
           qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
           qobject_cast<const QLabel*>(&widget) != nullptr ||
           qobject_cast<const QTabBar*>(&widget) != nullptr ||
           qobject_cast<const QToolBar*>(&widget) != nullptr ||
           qobject_cast<const QStatusBar*>(&widget) != nullptr;
  }

  // Only visible child widgets that are not windows of their own are checked.
  void Walk(const QWidget& parent) {
    std::vector<const QWidget*> children;
    for (const QObject* object : parent.children()) {
      const auto* child = qobject_cast<const QWidget*>(object);
      if (child != nullptr && !child->isWindow() && child->isVisible()) children.push_back(child);
    }
    // Inside a frame's border, where the frame has one.
    const auto* frame = qobject_cast<const QFrame*>(&parent);
    // For a frame, the room excludes its border.
    const QRect room = frame != nullptr ? frame->contentsRect() : parent.rect();
    for (size_t i = 0; i < children.size(); ++i) {
      const QWidget& child = *children[i];
      if (!room.contains(child.geometry())) {
        Problem(child, "at " + Text(child.geometry()) + ", outside its parent's " + Text(room));
      }
      // Each pair of siblings is compared once, so an overlap is reported only on the earlier of
      // the two.
      for (size_t j = i + 1; j < children.size(); ++j) {
        if (child.geometry().intersects(children[j]->geometry())) {
          Problem(child, "at " + Text(child.geometry()) + ", under or over " +
                             Path(*children[j], m_window) + " at " + Text(children[j]->geometry()));
        }
      }
      CheckText(child);
      // A scroll area's content is checked against its viewport and then walked. Widgets that
      // build their own children are not walked, since Qt places those children itself.
      if (const auto* scroll = qobject_cast<const QScrollArea*>(&child);
          scroll != nullptr && scroll->widget()) {
        CheckScrolled(*scroll);
      } else if (!IsQtsOwn(child)) {
        Walk(child);
      }
    }
  }

  // A scrolled area is fine as long as its content fits without scrolling.
  void CheckScrolled(const QScrollArea& scroll) {
    // The content must fit the viewport in both width and height, or it would need scrolling.
    const QWidget& content = *scroll.widget();
    if (content.width() > scroll.viewport()->width() ||
        content.height() > scroll.viewport()->height()) {
      Problem(scroll, "content " + Text(content.size()) + " does not fit its view " +
                          Text(scroll.viewport()->size()));
    }
    Walk(content);
  }

  void CheckLetters(const QWidget& widget, const QString& text) {
    const QString missing = Undrawable(widget.font(), text);
    if (!missing.isEmpty()) {
      Problem(widget, "text \"" + text.toStdString() +
                          "\" has letters no font draws: " + missing.toStdString());
    }
  }

  void CheckText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
      CheckLabel(*label);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
      CheckButton(*button);
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
      // The box is too short for its font when its height is below the height of its minimum size
      // hint.
      if (edit->height() < edit->minimumSizeHint().height()) {
        Problem(*edit, "text box " + std::to_string(edit->height()) + " px high, its font needs " +
                           std::to_string(edit->minimumSizeHint().height()));
      }
      CheckTextStart(*edit);
    } else if (const auto* tree = qobject_cast<const QTreeView*>(&widget)) {
      CheckHorizontalScroll(*tree);
    } else if (const auto* bar = qobject_cast<const QTabBar*>(&widget)) {
      if (bar->width() < bar->sizeHint().width() || bar->height() < bar->sizeHint().height()) {
        Problem(*bar, "tabs need " + Text(bar->sizeHint()) + ", have " + Text(bar->size()));
      }
    } else if (const auto* tools = qobject_cast<const QToolBar*>(&widget)) {
      CheckTools(*tools);
    }
  }

  // A box whose text is longer than the box shows its start, where a person reads from,
  // unless the user is typing in it.
  void CheckTextStart(const QLineEdit& edit) {
    // A focused box, an empty box, or one that does not show its text as typed is not checked.
    if (edit.hasFocus() || edit.text().isEmpty() || edit.echoMode() != QLineEdit::Normal) return;
    // The box less its frame, its margins and the little room Qt keeps at either end.
    const int frame = edit.hasFrame()
                          ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit)
                          : 0;
    const QMargins margins = edit.textMargins();
    // For example, a contents width of 100 with a 2 px frame and no text margins gives 100 - 4 - 0
    // - 4 = 92 px.
    const int room = edit.contentsRect().width() - 2 * frame - margins.left() - margins.right() - 4;
    const int needed = QFontMetrics(edit.font()).horizontalAdvance(edit.text());
    // The text is too long and the cursor is not at the start. The box keeps its cursor in view,
    // so the start of the text has scrolled out of sight.
    if (needed > room && edit.cursorPosition() > 0) {
      Problem(edit, "text \"" + edit.text().toStdString() + "\" is cut at its start: the box shows its end");
    }
  }

  // A bar's first group (the commands before its first separator) shows whole; later groups
  // may go behind the bar's extension button where the bar is narrower than all of them.
  void CheckTools(const QToolBar& tools) {
    // Too little height is always reported. Too little width matters only for the commands before
    // the first separator.
    const bool fits = tools.width() >= tools.sizeHint().width();
    if (tools.height() < tools.sizeHint().height()) {
      Problem(tools, "commands need " + Text(tools.sizeHint()) + ", have " + Text(tools.size()));
      return;
    }
    if (fits) return;
    for (QAction* action : tools.actions()) {
      // Reaching a separator means the whole first group is shown, so the narrow bar is accepted.
      if (action->isSeparator()) return;
      if (!action->isVisible()) continue;
      const QWidget* shown = tools.widgetForAction(action);
      if (!shown || !shown->isVisible()) {
        Problem(tools, "commands need " + Text(tools.sizeHint()) + ", have " + Text(tools.size()) +
                           ": \"" + action->text().toStdString() + "\" is hidden");
        return;
      }
    }
    // Without a separator every command is in the first group, so a bar narrower than its size
    // hint is reported even if each command shows.
    Problem(tools, "commands need " + Text(tools.sizeHint()) + ", have " + Text(tools.size()));
  }

  // A list shows a horizontal scroll bar only when its columns' texts do not fit.
  void CheckHorizontalScroll(const QTreeView& tree) {
    // Its columns laid out wider than the view: it scrolls sideways (the bar itself comes
    // when Qt next lays the list out).
    if (tree.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ||
        tree.header()->length() <= tree.viewport()->width())
      return;
    int needed = 0;
    // Each shown column counts the larger of its text width and its header's size hint. For
    // example, 120 + 90 = 210 in a 300 px view means the bar is not needed.
    for (int c = 0; c < tree.header()->count(); ++c) {
      if (tree.isColumnHidden(c)) continue;
      needed += std::max(ColumnTextWidth(tree, c), tree.header()->sectionSizeHint(c));
    }
    if (needed <= tree.viewport()->width()) {
      Problem(tree, "horizontal scroll bar, but its columns need " + std::to_string(needed) +
                        " px of " + std::to_string(tree.viewport()->width()));
    }
  }

  void CheckLabel(const QLabel& label) {
    // Rich-text labels and empty labels are skipped.
    if (label.text().isEmpty() || label.textFormat() == Qt::RichText) return;
    CheckLetters(label, label.text());
    const QFontMetrics metrics(label.font());
    const int margin = label.margin();
    // The label's margin is taken off every side of its contents.
    const QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
    if (label.wordWrap()) flags |= Qt::TextWordWrap;
    // The height of 1 << 20 leaves the height unbounded, so only the room's width limits the text,
    // and it wraps there when the label wraps.
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, label.text());
    if (needed.width() > room.width() || needed.height() > room.height()) {
      Problem(label, "text \"" + label.text().toStdString() + "\" needs " + Text(needed.size()) +
                         ", has " + Text(room.size()));
    }
  }

  void CheckButton(const QAbstractButton& button) {
    const QString text = Shown(button.text());
    if (text.isEmpty()) return;
    CheckLetters(button, text);
    const QRect room = ButtonTextRoom(button);
    // Button text is measured on one line, without the mnemonic marks.
    const QSize needed = QFontMetrics(button.font()).size(Qt::TextSingleLine, text);
    if (needed.width() > room.width() || needed.height() > room.height()) {
      Problem(button, "text \"" + text.toStdString() + "\" needs " + Text(needed) + ", has " +
                          Text(room.size()));
    }
  }

  const FormWindow& m_window;
  std::vector<std::string> m_problems;
};

}  // namespace

// Each call builds a new Checker, so no problems carry over from one check to the next.
std::vector<std::string> CheckLayout(const FormWindow& window) {
  return Checker(window).Run();
}

}  // namespace frontend::qt
