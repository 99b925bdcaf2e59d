/*
 * Tests the Qt view of a Vx control, which builds one editor per field of a loaded layout, named
 * field: plus the field's name. EntryForm loads one field of each type and logs the numbers passed
 * to OnFieldChanged and OnButtonClick. The tests find widgets by name through the fixture's Child
 * and use them as a user would. They check that values and events reach the control, that values
 * set in code show after Sync without raising events, and that a button handler may add buttons or
 * load a new layout.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "frontend/form_view_fixture.h"
#include "frontend/qt/qt_desktop.h"
#include "platform/table/record_table.h"
#include "platform/ui/form.h"
#include "platform/ui/vx.h"
#include "support/test_helpers.h"

namespace frontend::qt {
namespace {

// A form layout with this suite's columns.
std::string Layout(const std::vector<std::vector<std::string>>& rows) {
  // The columns are name, label, type, default and readonly. A row may stop early, leaving out the
  // later columns.
  return test_support::Layout(rows, {"name", "label", "type", "default", "readonly"});
}

namespace ui = platform::ui;

class EntryForm : public ui::Form {
 public:
  EntryForm() : Form("frmEntry") {
    Move(0, 0, 8000, 8000);
    vxData.Move(0, 0, 7800, 7600);
    // Fields are numbered from 1 in layout order: kunde is 1, aktiv 4, epost 5, fil 6, hent 7 and
    // konto 11. konto alone has readonly set to 1.
    vxData.LoadLayout(Layout({{"kunde", "Kunde", "text", "Ola"},
                              {"belop", "Beløp", "number", "100"},
                              {"dato", "Dato", "date", "01.02.2024"},
                              {"aktiv", "Aktiv", "check", "-1"},
                              {"epost", "På e-post", "option", "0"},
                              {"fil", "Fil", "browse", "c:\\data.txt"},
                              {"hent", "Hent", "button"},
                              {"pin", "PIN", "password", "1234"},
                              {"info", "Info", "label", "Les meg"},
                              {"skjult", "Skjult", "hidden", "x"},
                              {"konto", "Konto", "text", "1503.11.22222", "1"}}),
                      false);
    vxData.OnFieldChanged = [this](int32_t field) { changed.push_back(field); };
    vxData.OnButtonClick = [this](int32_t number) {
      pressed.push_back(number);
      // The fetch button puts a button of its own on the form.
      if (number == vxData.FieldNumber("hent")) vxData.AddButton(0, 0, 0, 0);
    };
  }

  ui::Vx vxData{*this, "vxData"};
  std::vector<int32_t> changed;
  std::vector<int32_t> pressed;
};

class FrontendVxView : public FormViewTest<EntryForm> {
 protected:
  // Sets focus first, then sends a single key press with its text. In a line edit the text goes in
  // at the cursor, so "Ola" becomes "Olaa".
  static void Type(QWidget* widget, Qt::Key key, const QString& text) {
    widget->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
  }
};

TEST_F(FrontendVxView, EachFieldTypeHasItsEditorWithTheFieldsValue) {
  form.Show();
  struct Case {
    const char* field;
    const char* widget_class;  // null: no widget
    QString shown;
  };
  const Case cases[] = {
      {"kunde", "QLineEdit", QStringLiteral("Ola")},
      {"belop", "QLineEdit", QStringLiteral("100")},
      {"dato", "QLineEdit", QStringLiteral("01.02.2024")},
      {"aktiv", "QCheckBox", QString()},
      {"epost", "QRadioButton", QString()},
      {"fil", "QLineEdit", QStringLiteral("c:\\data.txt")},
      {"hent", "QPushButton", QStringLiteral("Hent")},
      {"pin", "QLineEdit", QStringLiteral("1234")},
      {"info", "QLabel", QStringLiteral("Les meg")},
      {"skjult", nullptr, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // A hidden field such as skjult gets no widget, so the lookup gives null.
    QWidget* widget = Child<QWidget>(QStringLiteral("field:") + QString::fromLatin1(c.field));
    if (c.widget_class == nullptr) {
      EXPECT_EQ(widget, nullptr);
      continue;
    }
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), c.widget_class);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      EXPECT_EQ(edit->text(), c.shown);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->text(), c.shown);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), c.shown);
    }
  }
  EXPECT_EQ(Child<QLineEdit>(QStringLiteral("field:pin"))->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Child<QLineEdit>(QStringLiteral("field:kunde"))->echoMode(), QLineEdit::Normal);
  // aktiv's default of -1 shows as checked, and epost's 0 as unchecked.
  EXPECT_TRUE(Child<QCheckBox>(QStringLiteral("field:aktiv"))->isChecked());
  EXPECT_FALSE(Child<QRadioButton>(QStringLiteral("field:epost"))->isChecked());
  // A browse field also gets a tool button named browse: plus the field's name.
  EXPECT_NE(Child<QToolButton>(QStringLiteral("browse:fil")), nullptr);

  // Values code sets show, and raise nothing.
  form.vxData.SetFieldValue(1, "Kari");
  form.vxData.SetFieldValue(5, "-1");
  desktop->WindowOf(form)->Sync();
  EXPECT_EQ(Child<QLineEdit>(QStringLiteral("field:kunde"))->text(), QStringLiteral("Kari"));
  EXPECT_TRUE(Child<QRadioButton>(QStringLiteral("field:epost"))->isChecked());
  EXPECT_TRUE(form.changed.empty());
}

TEST_F(FrontendVxView, TheUsersChangesAndButtonsGoToTheControl) {
  form.Show();
  auto* customer = Child<QLineEdit>(QStringLiteral("field:kunde"));
  auto* active = Child<QCheckBox>(QStringLiteral("field:aktiv"));
  auto* account = Child<QLineEdit>(QStringLiteral("field:konto"));
  ASSERT_TRUE(customer && active && account);

  // Typing "a" into "Ola" and clicking aktiv (from -1 to 0) each raise one OnFieldChanged, for
  // fields 1 and 4.
  Type(customer, Qt::Key_A, QStringLiteral("a"));
  EXPECT_EQ(form.vxData.FieldValue(1), "Olaa");
  active->click();
  EXPECT_EQ(form.vxData.FieldValue(4), "0");
  EXPECT_FALSE(active->isChecked());
  EXPECT_EQ(form.changed, (std::vector<int32_t>{1, 4}));

  // A read-only field refuses the user: no event, and the editor shows the value again.
  Type(account, Qt::Key_9, QStringLiteral("9"));
  EXPECT_EQ(form.vxData.FieldValue(11), "1503.11.22222");
  EXPECT_EQ(account->text(), QStringLiteral("1503.11.22222"));
  EXPECT_EQ(form.changed.size(), 2U);

  // The browse button reports its field, 6. The hent button reports 7, and its handler adds a
  // button.
  Child<QToolButton>(QStringLiteral("browse:fil"))->click();
  Child<QPushButton>(QStringLiteral("field:hent"))->click();
  // The button the handler added shows, and reports under its own number.
  auto* added = Child<QPushButton>(QStringLiteral("button:1"));
  ASSERT_NE(added, nullptr);
  added->click();
  EXPECT_EQ(form.pressed, (std::vector<int32_t>{6, 7, ui::kVxAddedButtonBase + 1}));
  // The form was not rebuilt under the user: the same editors stay.
  EXPECT_EQ(Child<QLineEdit>(QStringLiteral("field:kunde")), customer);
}

TEST_F(FrontendVxView, AButtonWhoseHandlerLoadsAnotherLayoutShowsTheNewFields) {
  // This replaces EntryForm's handler before Show, so the click on hent loads a two-field layout
  // in its place.
  form.vxData.OnButtonClick = [this](int32_t) {
    form.vxData.LoadLayout(Layout({{"kunde", "Kunde", "text"}, {"notat", "Notat", "text", "Ny"}}),
                           true);
  };
  form.Show();
  Child<QPushButton>(QStringLiteral("field:hent"))->click();
  // The old editors go once their signals are done.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Child<QPushButton>(QStringLiteral("field:hent")), nullptr);
  ASSERT_NE(Child<QLineEdit>(QStringLiteral("field:notat")), nullptr);
  EXPECT_EQ(Child<QLineEdit>(QStringLiteral("field:notat"))->text(), QStringLiteral("Ny"));
  // kunde has no default in the new layout, yet the test expects it to still show "Ola", the value
  // it had before the reload.
  EXPECT_EQ(Child<QLineEdit>(QStringLiteral("field:kunde"))->text(), QStringLiteral("Ola"));
}

}  // namespace
}  // namespace frontend::qt
