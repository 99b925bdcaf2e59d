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
#include <QBuffer>
#include <QByteArray>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "frontend/qt/control_view.h"
#include "frontend/qt/file_dialog.h"
#include "frontend/qt/handler_error.h"
#include "frontend/qt/message_box.h"
#include "frontend/qt/user_input.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/os/file_system.h"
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

void WidgetScript::Prepare() {
  m_loading = true;
  Next(kBusyRetryMs);
}

void WidgetScript::Start() {
  m_loading = false;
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
  if (m_loading) {
    // The window is still loading: a box or dialog that comes up now gets what it gets
    // without a screen, and the script's lines wait for the window.
    Next(kBusyRetryMs);
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      QAbstractButton* button = box->defaultButton();
      if (button == nullptr) button = box->escapeButton();
      if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().front();
      Press(button);
    } else if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      AnswerFileDialog(*dialog, std::nullopt);
    }
    m_out.flush();
    return;
  }
  // A handler still at work that lets events run: the user waits until it is done.
  if (!m_busy.empty() && m_modal_depth <= m_busy.back()) {
    Next(kBusyRetryMs);
    return;
  }
  // Here, so that the next step comes also inside a modal loop that this one starts.
  Next(0);
  // What timers, loads and handlers changed shows before the user acts on it.
  Refresh();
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
  // Out before the action, which may never end (a run past its time limit names it).
  m_out << "> " << EchoOf(&form, line) << "\n" << std::flush;
  const auto [verb, rest] = FirstWord(line);
  const int number = m_reader.LineNumber();
  const bool action = OpensDialogs(verb);
  if (action) m_prepared.ActionBegins(number);
  try {
    Act(*window, verb, rest);
  } catch (const std::exception& e) {
    Fail(ErrorText(e));
  }
  if (action) m_prepared.ActionEnded(number, m_faults);
  m_out.flush();
}

void WidgetScript::Act(FormWindow& window, std::string_view verb, std::string_view rest) {
  FormWindow* const previous = m_acting;
  m_acting = &window;
  try {
    CarryOutLine(*this, window.Model(), verb, rest, m_tool_namer);
  } catch (...) {
    m_acting = previous;
    throw;
  }
  m_acting = previous;
}

void WidgetScript::Click(ui::Form& /*form*/, ui::CommandButton& button) {
  auto* widget = ViewWidget<QAbstractButton>(*m_acting, button);
  if (!Usable(widget)) return Note(ControlName(button) + " cannot be used: nothing happens");
  CarryOut([widget] { ClickButton(*widget); });
}

void WidgetScript::Tick(ui::Form& /*form*/, ui::CheckBox& box) {
  auto* widget = ViewWidget<QAbstractButton>(*m_acting, box);
  if (!Usable(widget)) return Note(ControlName(box) + " cannot be used: nothing happens");
  CarryOut([widget] { ClickButton(*widget); });
}

void WidgetScript::Type(ui::Form& /*form*/, ui::TextBox& box, std::string_view text) {
  auto* edit = ViewWidget<QLineEdit>(*m_acting, box);
  if (!Usable(edit) || edit->isReadOnly())
    return Note(ControlName(box) + " cannot be used: nothing happens");
  CarryOut([edit, typed = Q(text)] { Enter(*edit, typed); });
}

void WidgetScript::Select(ui::Form& /*form*/, const RowTarget& target) {
  auto* list = ViewWidget<QTreeWidget>(*m_acting, *target.list);
  if (!Usable(list)) return Note(ControlName(*target.list) + " cannot be used: nothing happens");
  bool clicked = false;
  CarryOut([&] { clicked = ClickRow(*list, target.row); });
  if (!clicked) {
    throw std::invalid_argument("row " + std::to_string(target.row) + " of " +
                                ControlName(*target.list) + " is not on the screen");
  }
}

void WidgetScript::Command(ui::Form& /*form*/, const CommandTarget& target) {
  const auto [action, tools] = CommandAction(*m_acting, target);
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
}

void WidgetScript::Link(ui::Form& /*form*/, const LinkTarget& target) {
  auto* browser = ViewWidget<QTextBrowser>(*m_acting, *target.view);
  if (!Usable(browser)) return Note(ControlName(*target.view) + " cannot be used: nothing happens");
  const QString href = Q(target.link->Attribute("href"));
  const std::string name = LinkName(*target.link);
  bool clicked = false;
  CarryOut([&] { clicked = ClickAnchor(*browser, href); });
  if (!clicked) throw std::invalid_argument("the link " + name + " is not on the screen");
}

void WidgetScript::Answer(int32_t answer) { m_prepared.AddAnswer(answer, m_reader.LineNumber()); }

void WidgetScript::File(const std::optional<std::string>& path) {
  m_prepared.AddFile(path, m_reader.LineNumber());
}

void WidgetScript::Wait(int64_t ms) { AdvanceClock(ms); }

void WidgetScript::Shot(ui::Form& /*form*/, const std::string& file) { Shoot(*m_acting, file); }

void WidgetScript::Show(ui::Form& form) { WriteShow(m_out, form); }

void WidgetScript::Help(ui::Form& form) { WriteHelp(m_out, form, m_tool_namer); }

void WidgetScript::Close(ui::Form& form) {
  // The window goes when its form lets it; the form may outlive the window or not.
  const Window closing(&form, form.hwnd());
  FormWindow* window = m_acting;
  CarryOut([window] { window->close(); });
  if (IsOpen(closing) && closing.first->Visible()) Note(closing.first->Name() + " stays open");
}

void WidgetScript::AdvanceClock(int64_t ms) {
  m_clock.Advance(
      ms, [this](const std::function<void()>& tick) { CarryOut([&tick] { RunHandler(tick); }); },
      [this] {
        // The windows show each tick's work before the next tick.
        Refresh();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      });
}

void WidgetScript::Field(ui::Form& /*form*/, const FieldTarget& target, bool press) {
  FormWindow& window = *m_acting;
  const bool added = target.number > ui::kVxAddedButtonBase;
  const std::string name = added ? AddedButtonName(*target.vx, target.number - ui::kVxAddedButtonBase)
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

void WidgetScript::Press(QAbstractButton* button) {
  if (button != nullptr) CarryOut([button] { ClickButton(*button); });
}

void WidgetScript::AtMessageBox(QMessageBox& box) {
  if (qobject_cast<QFileDialog*>(box.parentWidget()) != nullptr) {
    // The file dialog's own complaint about the path typed (a folder that is not there):
    // it gets its default button, the dialog stays open, and the next step says that it
    // did not take the path.
    m_out << "  (the file dialog says: " << box.text().simplified().toStdString() << ")\n";
    QAbstractButton* button = box.defaultButton();
    if (button == nullptr && !box.buttons().isEmpty()) button = box.buttons().front();
    Press(button);
    return;
  }
  if (const std::optional<int32_t> answer = m_prepared.TakeAnswer()) {
    AnswerBox(box, *answer);
    return;
  }
  if (const std::optional<std::string> line = TakeLineOf({"answer", "shot", "wait"})) {
    const auto [verb, rest] = FirstWord(*line);
    try {
      if (utf8::EqualsIgnoreCase(verb, "answer")) {
        AnswerBox(box, AnswerOf(rest));
      } else if (utf8::EqualsIgnoreCase(verb, "shot")) {
        Shoot(box, ShotFileOf(rest));
      } else {
        AdvanceClock(WaitMsOf(rest));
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
  Press(button);
}

void WidgetScript::AnswerBox(QMessageBox& box, int32_t answer) {
  QAbstractButton* button = box.button(MessageBoxButton(answer));
  if (button == nullptr) {
    m_out << "! the message box has no button " << ui::MsgBoxAnswerName(answer) << "\n";
    CountError();
    button = box.defaultButton();
  }
  if (button == nullptr && !box.buttons().isEmpty()) button = box.buttons().front();
  Press(button);
}

void WidgetScript::AtFileDialog(QFileDialog& dialog) {
  if (m_file_typed) {
    const std::string path = *m_file_typed;
    m_file_typed.reset();
    Fail("the file dialog did not take " + path + ": it is cancelled");
    AnswerFileDialog(dialog, std::nullopt);
    return;
  }
  if (std::optional<std::optional<std::string>> path = m_prepared.TakeFile()) {
    AnswerFileDialog(dialog, *path);
    return;
  }
  if (const std::optional<std::string> line = TakeLineOf({"file", "shot", "wait"})) {
    const auto [verb, rest] = FirstWord(*line);
    try {
      if (utf8::EqualsIgnoreCase(verb, "file")) {
        AnswerFileDialog(dialog, FileOf(rest));
      } else if (utf8::EqualsIgnoreCase(verb, "shot")) {
        Shoot(dialog, ShotFileOf(rest));
      } else {
        AdvanceClock(WaitMsOf(rest));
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

void WidgetScript::Shoot(QWidget& widget, const std::string& file) {
  if (m_shot_folder.empty())
    throw std::invalid_argument("shot needs a folder for the pictures (--shots DIR)");
  const QString folder = QString::fromStdString(m_shot_folder);
  if (!QDir().mkpath(folder)) throw std::runtime_error("cannot make the folder " + m_shot_folder);
  // Layouts still due come first, so that the picture is what the screen shows.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QPixmap picture = widget.grab();
  QByteArray png;
  QBuffer out(&png);
  if (picture.isNull() || !out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG"))
    throw std::runtime_error("cannot make the picture " + file);
  // Written whole or not at all, and never through a link at its name: an earlier picture
  // of the name stays until the new one is complete.
  const std::string path = QDir(folder).filePath(QString::fromStdString(file)).toStdString();
  if (const int error = platform::os::WriteFileWhole(
          path, std::string_view(png.constData(), static_cast<size_t>(png.size())));
      error != 0) {
    throw std::runtime_error("cannot save " + file + " in " + m_shot_folder + ": " +
                             std::strerror(error));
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

std::optional<std::string> WidgetScript::AskFile(const ui::FileDialogRequest& request) {
  // Qt's own dialog, whatever the desktop offers: a script fills in its name field.
  ++m_modal_depth;
  std::optional<std::string> chosen = ShowFileDialog(
      request, QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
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
  // On the script's clock: the tick comes when a wait reaches it, never by the machine's time.
  return m_clock.Start(interval_ms, std::move(tick));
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
  m_prepared.ScriptEnded(m_faults);
  m_faults.WriteSummary();
  m_out.flush();
}

}  // namespace frontend::qt
