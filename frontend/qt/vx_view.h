#pragma once
#include <QWidget>
#include <string>
#include <vector>

#include "frontend/qt/control_view.h"
#include "platform/ui/vx.h"

class QAbstractButton;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace frontend::qt {

// The data-entry form: one labelled row per field, the editor by the field's type. The
// widgets are rebuilt only when the layout changes, so the user's cursor and focus stay
// while values follow the control. Widgets are named "field:<name>" (the browse button
// "browse:<name>", added buttons "button:<number>").
class VxView : public ControlView {
 public:
  VxView(platform::ui::Vx& vx, QWidget* parent, std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  struct Row {
    QLineEdit* edit = nullptr;
    QAbstractButton* toggle = nullptr;  // check and option fields
    QAbstractButton* button = nullptr;  // button fields and browse buttons
    QLabel* label = nullptr;            // read-only label fields
  };
  std::string Shape() const;
  void Rebuild();
  void RebuildButtons();
  void AddRow(int32_t field);

  platform::ui::Vx& m_vx;
  QFormLayout* m_form;
  QHBoxLayout* m_buttons;
  std::vector<Row> m_rows;  // by field number - 1
  std::string m_shape;      // the fields the widgets were built for
};

}  // namespace frontend::qt
