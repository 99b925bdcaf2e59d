#pragma once
#include <QPoint>
#include <QString>
#include <Qt>

#include "platform/core/export.h"

class QAbstractButton;
class QTextBrowser;
class QTreeWidget;
class QWidget;

namespace frontend::qt {

// Input as a user gives it: mouse and key events sent to a widget through the
// application, for the script runner on real windows. The widget's own handling decides
// what they do, as it decides for a person's: a disabled widget ignores them, a check box
// ticks only when its box or text is hit, a line edit refuses keys beyond its limit.

// A left click at the point, in the widget's own coordinates.
FINORA_API void ClickAt(QWidget& widget, QPoint point);
// A click where a user clicks a button: a check box or option button on its box, any
// other in its middle.
FINORA_API void ClickButton(QAbstractButton& button);
// One key pressed and let go.
FINORA_API void PressKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                         const QString& text = QString());
// A key for each character of the text.
FINORA_API void TypeText(QWidget& widget, const QString& text);
// A row of a list scrolled into view and clicked; false when the list has no such row.
FINORA_API bool ClickRow(QTreeWidget& list, int row);
// The anchor with the href in the browser's document scrolled into view and clicked;
// false when the document shows no such anchor.
FINORA_API bool ClickAnchor(QTextBrowser& browser, const QString& href);

}  // namespace frontend::qt
