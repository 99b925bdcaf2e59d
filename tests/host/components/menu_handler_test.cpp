// The menu handler as the dashboard uses it: created by ProgID, it fills a form's command
// bar from the host's command layout and names the command that the user runs.
#include "host/src/components/menu_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/src/components/form_components.h"
#include "host/src/session/layout_store.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/menu_handler_proxy.h"
#include "platform/table/record_table.h"
#include "platform/ui/command_bars.h"
#include "platform/ui/form.h"
#include "platform/ui/report_control.h"

namespace {

using platform::ComError;
using platform::Value;
using platform::hostapi::MenuHandlerProxy;

class MenuHandlerTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ApplyModulePatch();
    host::RegisterAllHostComponents(m_session);
    m_menu = MenuHandlerProxy::Create();
  }
  void TearDown() override {
    for (const std::string& progid : host::AllHostComponentProgIds())
      platform::com::UnregisterClass(progid);
  }
  // A command layout of rows of name, label, type and id.
  void PutCommands(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
    platform::RecordTable table;
    const std::vector<std::string> header{"name", "label", "type", "id"};
    for (size_t c = 0; c < header.size(); ++c) table.TextArray(int32_t(c + 1), 1, header[c]);
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows[r].size(); ++c)
        table.TextArray(int32_t(c + 1), int32_t(r + 2), rows[r][c]);
    }
    host::PutLayout(m_session->database(), name, "", table.TableText());
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const auto& control : m_bar.Controls())
      captions.push_back(std::to_string(control.id) + " " + control.caption);
    return captions;
  }

  platform::ui::Form m_form{"frmRemitDash"};
  platform::ui::CommandBars m_bar{m_form, "CB"};
  MenuHandlerProxy m_menu;
};

TEST_F(MenuHandlerTest, BuildsTheDashboardsBarAndNamesItsCommands) {
  m_menu.forceclassic(true);
  m_menu.setupmenu(m_bar.AsValue(), m_session, "FinoraComReg");
  m_menu.addstatusbar(1);
  EXPECT_EQ(Captions(),
            (std::vector<std::string>{"1 Ny", "2 Lagre", "3 Slett", "4 Lukk", "5 Historikk",
                                      "6 Aktiver ny nøkkel", "7 Forkast ny nøkkel",
                                      "8 Nøkkelbrev", "9 Godkjenn", "10 Avvis"}));
  EXPECT_TRUE(m_bar.StatusBarVisible());

  // What the dashboard does with a command the user runs: its tool name by its id.
  m_form.Load();
  std::vector<std::string> run;
  m_bar.OnExecute = [&](const platform::ui::CommandBarControl& control) {
    run.push_back(m_menu.gettoolname(control.id));
  };
  for (const auto& control : m_bar.Controls()) EXPECT_TRUE(m_bar.Execute(control.id));
  EXPECT_EQ(run, (std::vector<std::string>{"file_new", "file_save", "file_delete", "fil_lukk",
                                           "file_history", "key_activate", "key_discard",
                                           "key_letter", "key_approve", "key_refuse"}));
  for (int32_t id : {0, 11, -1}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(m_menu.gettoolname(id), "");
  }
}

TEST_F(MenuHandlerTest, ASecondSetupReplacesTheCommands) {
  m_menu.setupmenu(m_bar.AsValue(), m_session, "FinoraComReg");
  PutCommands("Other",
              {{"caption", "Annet", "caption", ""}, {"file_print", "Skriv ut", "command", "7"}});
  m_menu.setupmenu(m_bar.AsValue(), m_session, "Other");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"7 Skriv ut"}));
  EXPECT_EQ(m_menu.gettoolname(7), "file_print");
  EXPECT_EQ(m_menu.gettoolname(1), "");
}

TEST_F(MenuHandlerTest, AFaultyLayoutLeavesTheBarAsItWas) {
  m_menu.setupmenu(m_bar.AsValue(), m_session, "FinoraComReg");
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> rows;
    const char* message;
  } cases[] = {
      {"Missing", {}, "does not exist"},
      {"NoCommands", {{"caption", "Tittel", "caption", ""}}, "has no commands"},
      {"TextId", {{"file_new", "Ny", "command", "x"}}, "the id \"x\""},
      {"ZeroId", {{"file_new", "Ny", "command", "0"}}, "the id \"0\""},
      {"FractionId", {{"file_new", "Ny", "command", "1.5"}}, "the id \"1.5\""},
      {"SameId",
       {{"file_new", "Ny", "command", "1"}, {"file_save", "Lagre", "command", "1"}},
       "gives the id 1 to file_new and file_save"},
      {"SameName",
       {{"file_new", "Ny", "command", "1"}, {"file_new", "Ny", "command", "2"}},
       "has the command file_new twice"},
      {"NoName", {{"", "Ny", "command", "1"}}, "without a name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) != "Missing") PutCommands(c.name, c.rows);
    try {
      m_menu.setupmenu(m_bar.AsValue(), m_session, c.name);
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), platform::kErrInvalidData);
      EXPECT_NE(e.Description().find(c.message), std::string::npos) << e.Description();
    }
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"1 Ny", "2 Lagre", "3 Slett", "4 Lukk", "5 Historikk",
                                      "6 Aktiver ny nøkkel", "7 Forkast ny nøkkel",
                                      "8 Nøkkelbrev", "9 Godkjenn", "10 Avvis"}));
    EXPECT_EQ(m_menu.gettoolname(2), "file_save");
  }
}

TEST_F(MenuHandlerTest, RefusesWhatIsNoBarOrSession) {
  platform::ui::ReportControl list(m_form, "RC");
  const struct {
    const char* name;
    std::function<void()> call;
    int32_t number;
  } cases[] = {
      {"status bar before a bar", [&] { m_menu.addstatusbar(1); }, platform::kErrObjectNotSet},
      {"a list for the bar", [&] { m_menu.setupmenu(list.AsValue(), m_session, "FinoraComReg"); },
       platform::kErrTypeMismatch},
      {"no bar", [&] { m_menu.setupmenu(Value(), m_session, "FinoraComReg"); },
       platform::kErrObjectRequired},
      {"no session", [&] { m_menu.setupmenu(m_bar.AsValue(), nullptr, "FinoraComReg"); },
       platform::kErrObjectNotSet},
      {"a list for the session",
       [&] { m_menu.setupmenu(m_bar.AsValue(), list.AsValue().AsObject(), "FinoraComReg"); },
       platform::kErrTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), c.number) << e.Description();
    }
  }
  EXPECT_TRUE(m_bar.Controls().empty());
  EXPECT_FALSE(m_bar.StatusBarVisible());
  m_menu.setupmenu(m_bar.AsValue(), m_session, "FinoraComReg");
  EXPECT_THROW(m_menu.addstatusbar(0), ComError);
  EXPECT_FALSE(m_bar.StatusBarVisible());
}

// The dashboard keeps its menu handler for its lifetime; the handler must not keep the form.
TEST_F(MenuHandlerTest, KeepsNoFormAlive) {
  struct Dashboard : platform::ui::Form {
    Dashboard() : Form("frmRemitDash") {}
    platform::ui::CommandBars CB{*this, "CB"};
  };
  auto form = std::make_shared<Dashboard>();
  const std::weak_ptr<Dashboard> watch = form;
  m_menu.setupmenu(form->CB.AsValue(), m_session, "FinoraComReg");
  m_menu.addstatusbar(1);
  EXPECT_TRUE(form->CB.StatusBarVisible());
  form.reset();
  EXPECT_TRUE(watch.expired());
  try {
    m_menu.addstatusbar(1);
    ADD_FAILURE() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), platform::kErrObjectNotSet);
  }
}

}  // namespace
