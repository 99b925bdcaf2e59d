#pragma once
#include <QWidget>
#include <string>
#include <vector>

#include "frontend/qt/control_view.h"
#include "platform/ui/vx.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace frontend::qt {

// The data-entry form. Each field sits where its layout places it (left, top, width and
// height, in the control's units: pixels of a standard screen), right of a column that
// holds the captions of the fields one types into; a switch or a button carries its
// caption itself. Fields the layout does not place follow in rows under the placed ones.
// When the control is smaller than its fields, they scroll. The widgets are rebuilt only
// when the layout changes, so the user's cursor and focus stay while values follow the
// control. Widgets are named "field:<name>", captions "label:<name>", the browse button
// "browse:<name>", added buttons "button:<number>".
class VxView : public ControlView {
 public:
  VxView(platform::ui::Vx& vx, QWidget* parent, std::function<void()> after_event);

  std::vector<QWidget*> FocusWidgets() const override;
  QWidget* FocusTarget() const override;
  int32_t FocusedPart() const override { return m_vx.FocusedField(); }
  void UserFocused(QWidget* widget) override;

 protected:
  void SyncState() override;

 private:
  struct Row {
    QLabel* caption = nullptr;  // in the caption column
    QLineEdit* edit = nullptr;
    QAbstractButton* toggle = nullptr;  // check and option fields
    QAbstractButton* button = nullptr;  // button fields and browse buttons
    QLabel* label = nullptr;            // read-only label fields
  };
  std::string Shape() const;
  void Rebuild();
  void RebuildButtons();
  void AddRow(int32_t field);
  // Places every widget by the layout at the window's scale, and sizes the scrolled room
  // to hold them.
  void Arrange();
  // A length in the control's units as pixels.
  int Units(int units) const;

  platform::ui::Vx& m_vx;
  QScrollArea* m_scroll;
  QWidget* m_fields;        // what scrolls: every field's widgets
  std::vector<Row> m_rows;  // by field number - 1
  std::vector<QPushButton*> m_added;
  std::string m_shape;  // the fields the widgets were built for
};

}  // namespace frontend::qt
