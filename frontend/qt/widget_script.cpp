#include "frontend/qt/widget_script.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <exception>
#include <stdexcept>

#include "frontend/qt/control_view.h"
#include "frontend/qt/file_dialog.h"
#include "frontend/qt/handler_error.h"
#include "frontend/qt/message_box.h"
#include "frontend/qt/user_input.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/ui/c1_tab.h"
#include "platform/ui/check_box.h"
#include "platform/ui/command_bars.h"
#include "platform/ui/command_button.h"
#include "platform/ui/htm_layout.h"
#include "platform/ui/report_control.h"
#include "platform/ui/script_text.h"
#include "platform/ui/text_box.h"
#include "platform/ui/vx.h"

namespace frontend::qt {

namespace ui = platform::ui;
namespace utf8 = platform::utf8;
using namespace platform::ui::script;

namespace {

// How soon a step looks again while a handler is still at work.
constexpr int kBusyRetryMs = 10;

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The newest widget of the name under parent: a widget that is being replaced stays a
// child until it is deleted later, and the one on screen came after it.
template <class T>
T* Newest(const QWidget& parent, const QString& name) {
  const QList<T*> found = parent.findChildren<T*>(name);
  return found.isEmpty() ? nullptr : found.last();
}

// The widget that shows the control on its window, by the name its view gives it.
template <class T>
T* ViewWidget(const QWidget& window, const ui::Control& control) {
  return Newest<T>(window, ViewName(control));
}

// Whether a user can reach the widget: on screen, with room to click, and enabled.
bool Usable(const QWidget* widget) {
  return widget != nullptr && widget->isVisible() && !widget->rect().isEmpty() &&
         widget->isEnabled();
}

// Typing into a line edit as the scripted runner types into a box: a click into it, all
// of it selected so that the first key replaces it, or Backspace for no text.
void Enter(QLineEdit& edit, const QString& text) {
  QPointer<QLineEdit> target(&edit);
  ClickAt(edit, edit.rect().center());
  if (target.isNull()) return;
  if (!target->text().isEmpty()) {
    PressKey(*target, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty() && !target.isNull()) PressKey(*target, Qt::Key_Backspace);
  }
  if (!text.isEmpty() && !target.isNull()) TypeText(*target, text);
}

// The tool bar action of a command and its tool bar, on the command bar's widget.
std::pair<QAction*, QToolBar*> CommandAction(const QWidget& window, const CommandTarget& target) {
  const auto* bar = ViewWidget<QWidget>(window, *target.bar);
  if (bar == nullptr) return {};
  const QString name = QStringLiteral("command:%1").arg(target.id);
  for (QToolBar* tools : bar->findChildren<QToolBar*>()) {
    for (QAction* action : tools->actions()) {
      if (action->objectName() == name) return {action, tools};
    }
  }
  return {};
}

// A raised error shows its number; the script's own complaints are plain text.
std::string ErrorText(const std::exception& e) {
  const platform::TrappedError error = platform::Trap(e);
  return error.number == platform::kErrUnnumbered
             ? error.description
             : "error " + std::to_string(error.number) + ": " + error.description;
}

QAbstractButton* ButtonOfRole(const QDialogButtonBox* buttons, QDialogButtonBox::ButtonRole role) {
  if (buttons == nullptr) return nullptr;
  for (QAbstractButton* button : buttons->buttons()) {
    if (buttons->buttonRole(button) == role) return button;
  }
  return nullptr;
}

}  // namespace

WidgetScript::Busy::Busy(WidgetScript& script) : m_script(script) {
  m_script.m_busy.push_back(m_script.m_modal_depth);
}

WidgetScript::Busy::~Busy() {
  m_script.m_busy.pop_back();
}

WidgetScript::WidgetScript(std::istream& in, std::ostream& out) : m_reader(in), m_out(out) {
  m_step.setSingleShot(true);
  m_step.setTimerType(Qt::PreciseTimer);
  QObject::connect(&m_step, &QTimer::timeout, &m_step, [this] { Step(); });
}

WidgetScript::~WidgetScript() = default;

void WidgetScript::Start() {
  m_started = true;
  Next(0);
}

void WidgetScript::Next(int ms) {
  // One timer for every step: a later call replaces the step due, so there is never more
  // than one, whichever loop runs it.
  if (!m_quitting) m_step.start(ms);
}

void WidgetScript::Quit() {
  m_quitting = true;
  m_step.stop();
  QCoreApplication::quit();
}

bool WidgetScript::IsOpen(const Window& window) const {
  return ui::Form::FromHwnd(window.second) == window.first;
}

FormWindow* WidgetScript::TopWindow() const {
  if (!m_modal_forms.empty() && m_modal_forms.back()->Visible()) {
    if (FormWindow* window = WindowOf(*m_modal_forms.back())) return window;
  }
  for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
    if (!IsOpen(*it) || !it->first->Visible()) continue;
    if (FormWindow* window = WindowOf(*it->first)) return window;
  }
  return nullptr;
}

void WidgetScript::Step() {
  if (m_quitting) return;
  // A handler still at work that lets events run: the user waits until it is done.
  if (!m_busy.empty() && m_modal_depth <= m_busy.back()) {
    Next(kBusyRetryMs);
    return;
  }
  // Here, so that the next step comes also inside a modal loop that this one starts.
  Next(0);
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      AtMessageBox(*box);
      m_out.flush();
      return;
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      AtFileDialog(*dialog);
      m_out.flush();
      return;
    }
  }
  FormWindow* window = TopWindow();
  if (window == nullptr) {
    Quit();
    return;
  }
  ui::Form& form = window->Model();
  if (m_script_ended) {
    // A modal form left open is closed with its close box, as the scripted runner closes
    // it; one that refuses ends with the program.
    if (!m_modal_forms.empty() && &form == m_modal_forms.back() && m_closing != &form) {
      m_closing = &form;
      Note("the script ends while " + form.Name() + " is open: it is closed with its close box");
      CarryOut([window] { window->close(); });
    } else {
      Quit();
    }
    m_out.flush();
    return;
  }
  std::string line;
  if (!m_reader.Next(line)) {
    m_script_ended = true;
    return;
  }
  m_out << "> " << EchoOf(&form, line) << "\n";
  const auto [verb, rest] = FirstWord(line);
  try {
    Act(*window, verb, rest);
  } catch (const std::exception& e) {
    Fail(ErrorText(e));
  }
  m_out.flush();
}

void WidgetScript::Act(FormWindow& window, std::string_view verb, std::string_view rest) {
  ui::Form& form = window.Model();
  auto is = [&](const char* name) { return utf8::EqualsIgnoreCase(verb, name); };
  if (is("click") || is("tick")) {
    const ui::Control& control = is("click")
                                     ? static_cast<const ui::Control&>(*FindButton(form, rest))
                                     : static_cast<const ui::Control&>(*FindCheckBox(form, rest));
    auto* button = ViewWidget<QAbstractButton>(window, control);
    if (!Usable(button)) return Note(ControlName(control) + " cannot be used: nothing happens");
    CarryOut([button] { ClickButton(*button); });
  } else if (is("type")) {
    const auto [name, text] = FirstWord(rest);
    const ui::TextBox* box = FindTextBox(form, name);
    auto* edit = ViewWidget<QLineEdit>(window, *box);
    if (!Usable(edit) || edit->isReadOnly())
      return Note(ControlName(*box) + " cannot be used: nothing happens");
    CarryOut([edit, typed = Q(text)] { Enter(*edit, typed); });
  } else if (is("field") || is("press")) {
    EnterField(window, rest, is("press"));
  } else if (is("select")) {
    const RowTarget target = FindRow(form, rest);
    auto* list = ViewWidget<QTreeWidget>(window, *target.list);
    if (!Usable(list)) return Note(ControlName(*target.list) + " cannot be used: nothing happens");
    bool clicked = false;
    CarryOut([&] { clicked = ClickRow(*list, target.row); });
    if (!clicked) {
      throw std::invalid_argument("row " + std::to_string(target.row) + " of " +
                                  ControlName(*target.list) + " is not on the screen");
    }
  } else if (is("command")) {
    const CommandTarget target = FindCommand(form, rest, m_tool_namer);
    const auto [action, tools] = CommandAction(window, target);
    if (action == nullptr || !action->isEnabled() || !action->isVisible() || !Usable(tools))
      return Note(Quoted(target.caption) + " cannot be used: nothing happens");
    // The command's button on the bar; one that no longer fits is in the bar's overflow
    // menu, which triggers the action the same way.
    auto* button = qobject_cast<QAbstractButton*>(tools->widgetForAction(action));
    CarryOut([button, action = QPointer<QAction>(action)] {
      if (button != nullptr && button->isVisible())
        ClickButton(*button);
      else if (!action.isNull())
        action->trigger();
    });
  } else if (is("link")) {
    const LinkTarget target = FindLink(form, rest);
    auto* browser = ViewWidget<QTextBrowser>(window, *target.view);
    if (!Usable(browser))
      return Note(ControlName(*target.view) + " cannot be used: nothing happens");
    const QString href = Q(target.link->Attribute("href"));
    const std::string name = LinkName(*target.link);
    bool clicked = false;
    CarryOut([&] { clicked = ClickAnchor(*browser, href); });
    if (!clicked) throw std::invalid_argument("the link " + name + " is not on the screen");
  } else if (is("answer")) {
    m_answers.push_back(AnswerOf(rest));
  } else if (is("file")) {
    if (rest.empty()) throw std::invalid_argument("file needs a path, or cancel");
    if (utf8::EqualsIgnoreCase(rest, "cancel"))
      m_files.emplace_back(std::nullopt);
    else
      m_files.emplace_back(std::string(rest));
  } else if (is("wait")) {
    Next(static_cast<int>(std::min<int64_t>(WaitMsOf(rest), INT_MAX)));
  } else if (is("shot")) {
    Shoot(window, rest);
  } else if (is("show")) {
    WriteShow(m_out, form);
  } else if (is("help")) {
    WriteHelp(m_out, form, m_tool_namer);
  } else if (is("close")) {
    // The window goes when its form lets it; the form may outlive the window or not.
    const Window closing(&form, form.hwnd());
    CarryOut([&window] { window.close(); });
    if (IsOpen(closing) && closing.first->Visible()) Note(closing.first->Name() + " stays open");
  } else {
    throw std::invalid_argument("unknown action " + Quoted(verb) + "; actions: " + VerbsText(form));
  }
}

void WidgetScript::EnterField(FormWindow& window, std::string_view rest, bool press) {
  ui::Form& form = window.Model();
  const FieldTarget target = FindField(form, rest, press);
  const bool added = target.number > ui::kVxAddedButtonBase;
  const std::string name =
      added ? AddedButtonName(form, *target.vx, target.number - ui::kVxAddedButtonBase)
            : target.vx->FieldName(target.number);
  const auto* holder = ViewWidget<QWidget>(window, *target.vx);
  if (press) {
    // Added buttons go by their number, a browse field's button by its field.
    QString object = QStringLiteral("field:") + Q(name);
    if (added) {
      object = QStringLiteral("button:%1").arg(target.number - ui::kVxAddedButtonBase);
    } else if (target.vx->FieldType(target.number) == "browse") {
      object = QStringLiteral("browse:") + Q(name);
    }
    auto* button = holder != nullptr ? Newest<QAbstractButton>(*holder, object) : nullptr;
    if (!Usable(button)) return Note("field " + name + " cannot be used: nothing happens");
    CarryOut([button] { ClickButton(*button); });
    return;
  }
  const QString object = QStringLiteral("field:") + Q(name);
  if (IsTickField(*target.vx, target.number)) {
    auto* toggle = holder != nullptr ? Newest<QAbstractButton>(*holder, object) : nullptr;
    const TickChoice choice = TickChoiceOf(target.value);
    if (!Usable(toggle) || choice == TickChoice::kOther)
      return Note("field " + name + " cannot take that: nothing happens");
    // A click turns it; one that is as asked already is left alone.
    const bool on = target.vx->FieldIsOn(target.number);
    if (choice == TickChoice::kToggle || (choice == TickChoice::kOn) != on)
      CarryOut([toggle] { ClickButton(*toggle); });
    return;
  }
  auto* edit = holder != nullptr ? Newest<QLineEdit>(*holder, object) : nullptr;
  if (!Usable(edit) || edit->isReadOnly())
    return Note("field " + name + " cannot take that: nothing happens");
  CarryOut([edit, typed = Q(target.value)] { Enter(*edit, typed); });
}

std::optional<std::string> WidgetScript::TakeLineOf(std::initializer_list<const char*> verbs) {
  const std::string* next = m_reader.Peek();
  if (next == nullptr) return std::nullopt;
  const std::string_view verb = FirstWord(*next).first;
  if (std::none_of(verbs.begin(), verbs.end(),
                   [&](const char* name) { return utf8::EqualsIgnoreCase(verb, name); }))
    return std::nullopt;
  std::string line;
  m_reader.Next(line);
  m_out << "> " << line << "\n";
  return line;
}

void WidgetScript::AtMessageBox(QMessageBox& box) {
  if (qobject_cast<QFileDialog*>(box.parentWidget()) != nullptr) {
    // The file dialog's own question about the path typed: a file there is replaced, as
    // the script named it; any other message leaves the dialog open, and the next step
    // says it did not take the path.
    m_out << "  (the file dialog says: " << box.text().simplified().toStdString() << ")\n";
    QAbstractButton* button = box.button(QMessageBox::Yes);
    if (button == nullptr) button = box.defaultButton();
    if (button == nullptr && !box.buttons().isEmpty()) button = box.buttons().front();
    if (button != nullptr) CarryOut([button] { ClickButton(*button); });
    return;
  }
  if (!m_answers.empty()) {
    const int32_t answer = m_answers.front();
    m_answers.pop_front();
    AnswerBox(box, answer);
    return;
  }
  if (const std::optional<std::string> line = TakeLineOf({"answer", "shot", "wait"})) {
    const auto [verb, rest] = FirstWord(*line);
    try {
      if (utf8::EqualsIgnoreCase(verb, "answer")) {
        AnswerBox(box, AnswerOf(rest));
      } else if (utf8::EqualsIgnoreCase(verb, "shot")) {
        Shoot(box, rest);
      } else {
        Next(static_cast<int>(std::min<int64_t>(WaitMsOf(rest), INT_MAX)));
      }
    } catch (const std::exception& e) {
      Fail(platform::Trap(e).description);
    }
    return;
  }
  // Any other line, or the end of the script: the box gets its default button, as a box
  // the script did not answer does without a screen.
  QAbstractButton* button = box.defaultButton();
  if (button == nullptr) button = box.escapeButton();
  if (button == nullptr && !box.buttons().isEmpty()) button = box.buttons().front();
  if (button != nullptr) CarryOut([button] { ClickButton(*button); });
}

void WidgetScript::AnswerBox(QMessageBox& box, int32_t answer) {
  QAbstractButton* button = box.button(MessageBoxButton(answer));
  if (button == nullptr) {
    m_out << "! the message box has no button " << ui::MsgBoxAnswerName(answer) << "\n";
    CountError();
    button = box.defaultButton();
  }
  if (button == nullptr && !box.buttons().isEmpty()) button = box.buttons().front();
  if (button != nullptr) CarryOut([button] { ClickButton(*button); });
}

void WidgetScript::AtFileDialog(QFileDialog& dialog) {
  if (m_file_typed) {
    const std::string path = *m_file_typed;
    m_file_typed.reset();
    Fail("the file dialog did not take " + path + ": it is cancelled");
    AnswerFileDialog(dialog, std::nullopt);
    return;
  }
  if (!m_files.empty()) {
    const std::optional<std::string> path = m_files.front();
    m_files.pop_front();
    AnswerFileDialog(dialog, path);
    return;
  }
  if (const std::optional<std::string> line = TakeLineOf({"file", "shot", "wait"})) {
    const auto [verb, rest] = FirstWord(*line);
    try {
      if (utf8::EqualsIgnoreCase(verb, "file")) {
        if (rest.empty()) throw std::invalid_argument("file needs a path, or cancel");
        AnswerFileDialog(dialog, utf8::EqualsIgnoreCase(rest, "cancel")
                                     ? std::nullopt
                                     : std::optional<std::string>(rest));
      } else if (utf8::EqualsIgnoreCase(verb, "shot")) {
        Shoot(dialog, rest);
      } else {
        Next(static_cast<int>(std::min<int64_t>(WaitMsOf(rest), INT_MAX)));
      }
    } catch (const std::exception& e) {
      Fail(platform::Trap(e).description);
    }
    return;
  }
  // A dialog the script did not prepare for is cancelled.
  AnswerFileDialog(dialog, std::nullopt);
}

void WidgetScript::AnswerFileDialog(QFileDialog& dialog, const std::optional<std::string>& path) {
  const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (!path) {
    QAbstractButton* cancel = ButtonOfRole(buttons, QDialogButtonBox::RejectRole);
    CarryOut([&dialog, cancel] {
      if (cancel != nullptr)
        ClickButton(*cancel);
      else
        dialog.reject();
    });
    return;
  }
  // A relative path counts from the folder the program runs in, as without a screen.
  const QString absolute = QDir::current().absoluteFilePath(QString::fromStdString(*path));
  auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QAbstractButton* accept = ButtonOfRole(buttons, QDialogButtonBox::AcceptRole);
  m_file_typed = *path;
  CarryOut([&dialog, edit, accept, absolute] {
    if (edit != nullptr && accept != nullptr) {
      Enter(*edit, absolute);
      ClickButton(*accept);


    } else {
      // A dialog without Qt's own widgets takes the path as it would from them.
      dialog.selectFile(absolute);
      QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
    }
  });
}

void WidgetScript::Shoot(QWidget& widget, std::string_view name) {
  const std::string file = ShotFileOf(name);
  if (m_shot_folder.empty())
    throw std::invalid_argument("shot needs a folder for the pictures (--shots DIR)");
  const QString folder = QString::fromStdString(m_shot_folder);
  if (!QDir().mkpath(folder)) throw std::runtime_error("cannot make the folder " + m_shot_folder);
  // Layouts still due come first, so that the picture is what the screen shows.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QPixmap picture = widget.grab();
  // Written whole or not at all: an earlier picture of the name stays until the new one is complete.
  QSaveFile out(QDir(folder).filePath(QString::fromStdString(file)));
  if (picture.isNull() || !out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") ||
      !out.commit()) {
    throw std::runtime_error("cannot save " + file + " in " + m_shot_folder + ": " +
                             out.errorString().toStdString());
  }
  Note("picture " + file);
}

void WidgetScript::CarryOut(const std::function<void()>& action) {
  {
    Busy busy(*this);
    action();
  }
  if (const std::exception_ptr error = TakeHandlerError()) HandlerFailed(error);
}

void WidgetScript::HandlerFailed(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    Fail(ErrorText(e));
  } catch (...) {
    Fail("the form's code failed");
  }
}

int32_t WidgetScript::MsgBox(const std::string& text, int32_t style, const std::string& title) {
  WriteMessageBox(m_out, text, style, title);
  m_out.flush();
  ++m_modal_depth;
  const int32_t answer = QtDesktop::MsgBox(text, style, title);
  --m_modal_depth;
  m_out << "  answer: " << ui::MsgBoxAnswerName(answer) << "\n";
  return answer;
}

std::optional<std::string> WidgetScript::FileDialog(const ui::FileDialogRequest& request) {
  // Qt's own dialog, whatever the desktop offers: a script fills in its name field.
  ++m_modal_depth;
  std::optional<std::string> chosen = ShowFileDialog(request, QFileDialog::DontUseNativeDialog);
  --m_modal_depth;
  m_file_typed.reset();
  Refresh();
  WriteFileDialog(m_out, request, chosen);
  return chosen;
}

void WidgetScript::RunModal(ui::Form& form) {
  m_modal_forms.push_back(&form);
  ++m_modal_depth;
  QtDesktop::RunModal(form);
  --m_modal_depth;
  const auto it = std::find(m_modal_forms.rbegin(), m_modal_forms.rend(), &form);
  if (it != m_modal_forms.rend()) m_modal_forms.erase(std::next(it).base());
}

ui::TimerId WidgetScript::StartTimer(int32_t interval_ms, std::function<void()> tick) {
  if (!tick) return QtDesktop::StartTimer(interval_ms, nullptr);
  return QtDesktop::StartTimer(interval_ms, [this, tick = std::move(tick)] {
    {
      Busy busy(*this);
      RunHandler(tick);
    }
    if (const std::exception_ptr error = TakeHandlerError()) HandlerFailed(error);
  });
}

void WidgetScript::FormShown(ui::Form& form) {
  QtDesktop::FormShown(form);
  const Window window(&form, form.hwnd());
  if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end())
    m_windows.push_back(window);
  m_out << "== " << form.Name() << " \"" << form.Caption() << "\" opens\n";
  for (const ui::C1Tab* tab : form.ControlsOf<ui::C1Tab>()) {
    if (tab->CurrentPage() >= 0)
      m_out << "page " << tab->CurrentPage() << " " << Quoted(tab->PageCaption(tab->CurrentPage()))
            << "\n";
  }
}

void WidgetScript::FormClosed(ui::Form& form) {
  QtDesktop::FormClosed(form);
  std::erase_if(m_windows, [&](const Window& window) { return window.first == &form; });
  m_out << "== " << form.Name() << " closes\n";
  // With the last window gone the script ends at once, whatever step was due.
  if (m_started && TopWindow() == nullptr) Next(0);
}

void WidgetScript::PageChanged(ui::Form& form, const std::string& control, int32_t page,
                               const std::string& page_caption) {
  QtDesktop::PageChanged(form, control, page, page_caption);
  if (form.Visible()) m_out << "page " << page << " " << Quoted(page_caption) << "\n";
}

void WidgetScript::Finish() {
  // A script that goes on after the last window closed has lines that did nothing.
  std::string line;
  if (!m_script_ended && m_reader.Next(line)) Fail("no window is open for " + Quoted(line));
  if (!m_answers.empty())
    Note(std::to_string(m_answers.size()) + " message box answer(s) not used");
  m_faults.WriteSummary();
  m_out.flush();
}

}  // namespace frontend::qt
