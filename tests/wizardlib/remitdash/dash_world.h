#pragma once
// The world the remittance dashboard runs in during a test: the OCR wizard's world (a
// fresh host with the module's layouts and the host's components in a scratch prefix, the
// scripted desktop), a temporary folder and a home of the test's own, and helpers to read
// and write the dashboard's two tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/src/machine/host_init.h"
#include "platform/core/utf8.h"
#include "platform/core/value.h"
#include "wizardlib/ocrwizard/wizard_world.h"
#include "wizardlib/remitdash/frm_remit_dash.h"

namespace remit_test {

// The whole of a file as bytes; "" for a file that cannot be read.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using platform::ObjectRef;
using platform::Value;

// Passes every member on to the object behind it, except the ones the test answers
// itself: a host whose one call fails, with everything else real.
class Interposer : public platform::com::Object {
 public:
  using Handler = std::function<Value(std::vector<Value>& args)>;
  explicit Interposer(ObjectRef inner) : m_inner(std::move(inner)) {}

  Interposer& On(const std::string& member, Handler handler) {
    m_handlers[platform::utf8::ToLower(member)] = std::move(handler);
    return *this;
  }

  Value Invoke(std::string_view member, platform::com::InvokeKind kind,
               std::vector<Value>& args) override {
    if (kind != platform::com::InvokeKind::Put) {
      if (auto it = m_handlers.find(platform::utf8::ToLower(member)); it != m_handlers.end())
        return it->second(args);
    }
    return m_inner->Invoke(member, kind, args);
  }

 private:
  ObjectRef m_inner;
  std::map<std::string, Handler> m_handlers;
};

class DashWorld : public wizard_test::WizardWorld {
 public:
  void SetUp() override {
    WizardWorld::SetUp();
    std::filesystem::create_directories(m_folder / "tmp");
    std::filesystem::create_directories(m_folder / "home");
    Env("TMPDIR", m_folder / "tmp");
    Env("HOME", m_folder / "home");
    Env("XDG_CONFIG_HOME", std::nullopt);
    for (const char* name : {"FINORA_STORED_PASSWORD_PASSPHRASE", "FINORA_SUPPORT_NAME",
                             "FINORA_SUPPORT_EMAIL", "FINORA_SUPPORT_PHONE"}) {
      Env(name, std::nullopt);
    }
  }

  void TearDown() override {
    // The host's menu handler holds the command bar until the form unloads, as the host
    // unloads every form it opened.
    for (const auto& dash : m_dashboards) dash->Unload();
    m_dashboards.clear();
    WizardWorld::TearDown();
  }

  // A dashboard on the session, loaded and shown.
  std::shared_ptr<wizard::frmRemitDash> Open() {
    auto dash = std::make_shared<wizard::frmRemitDash>();
    m_dashboards.push_back(dash);
    dash->Put("us", Value(ObjectRef(m_session)));
    dash->Show();
    return dash;
  }

  // The session with a stdlib whose member fails: false, and the message as its m_error.
  ObjectRef SessionFailing(const std::string& member, const std::string& message) {
    auto stdlib = std::make_shared<Interposer>(m_session->Get("stdlib").AsObject());
    stdlib->On(member, [](std::vector<Value>&) { return Value(false); });
    stdlib->On("m_error", [message](std::vector<Value>&) { return Value(message); });
    auto session = std::make_shared<Interposer>(ObjectRef(m_session));
    session->On("stdlib", [stdlib](std::vector<Value>&) { return Value(ObjectRef(stdlib)); });
    return session;
  }

  // The first row's column "it" of a query, as text.
  std::string Scalar(const std::string& sql) {
    return m_session->db()->getsql(sql, "it", Value("")).ToText();
  }
  int Count(const std::string& sql) { return std::stoi(Scalar(sql)); }

  // A communication agreement row; its id.
  int AddComDeal(const std::string& name, const std::string& kundeid = "") {
    Sql("insert into koradmin..bankkey (name, kontaktperson, kontaktepost, kundeid) values ('" +
        name + "', 'Ola Kontakt', 'ola@demo.example', '" + kundeid + "')");
    return std::stoi(Scalar("select max(id) as it from koradmin..bankkey"));
  }
  // A remittance agreement of the demo client; its id.
  int AddRemDeal(const std::string& account, const std::string& bankkeyid) {
    Sql("insert into koradmin..bankservicesettings (serviceid, clientnr, bankaccountno, bankkeyid, "
        "contactname, "
        "contactemail) values (2, " +
        std::to_string(host::DemoData::kClientNumber) + ", '" + account + "', " + bankkeyid +
        ", 'Rita Remit', 'rita@demo.example')");
    return std::stoi(Scalar("select max(id) as it from koradmin..bankservicesettings"));
  }

  // The value of a named field of a form.
  static std::string Field(const platform::ui::Vx& vx, const std::string& name) {
    return vx.FieldValue(vx.FieldNumber(name));
  }
  static void SetField(platform::ui::Vx& vx, const std::string& name, const std::string& value) {
    const int32_t field = vx.FieldNumber(name);
    ASSERT_GT(field, 0) << name;
    vx.SetFieldValue(field, value);
  }
  // The first cells of a list's rows.
  static std::vector<std::string> FirstCells(const platform::ui::ReportControl& list) {
    std::vector<std::string> cells;
    for (int32_t row = 0; row < list.RowCount(); ++row) cells.push_back(list.CellText(row, 0));
    return cells;
  }
  // The command of a tool name on the dashboard's bar.
  static int32_t Command(const std::string& tool) {
    static const std::map<std::string, int32_t> kIds{
        {"file_new", 1}, {"file_save", 2}, {"file_delete", 3}, {"fil_lukk", 4}};
    return kIds.at(tool);
  }
  // The files left in the temporary folder.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder / "tmp"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::vector<std::shared_ptr<wizard::frmRemitDash>> m_dashboards;
};

}  // namespace remit_test
