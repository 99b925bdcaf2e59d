#pragma once
// The world the remittance dashboard runs in during a test: the OCR wizard's world (a
// fresh host with the module's layouts and the host's components in a scratch prefix, the
// scripted desktop), a temporary folder and a home of the test's own, and helpers to read
// and write the dashboard's two tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/src/machine/host_init.h"
#include "platform/com/dispatch.h"
#include "platform/core/utf8.h"
#include "platform/core/value.h"
#include "platform/crypto/key_files.h"
#include "platform/crypto/rsa_key_pair.h"
#include "platform/hostapi/rest_service_proxy.h"
#include "wizardlib/ocrwizard/wizard_world.h"
#include "wizardlib/remitdash/communication_agreements.h"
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
        {"file_new", 1}, {"file_save", 2}, {"file_delete", 3}, {"fil_lukk", 4},
        {"file_history", 5}};
    return kIds.at(tool);
  }
  // The files left in the temporary folder.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder / "tmp"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // Selects the agreement's row in the upper list, as a click does.
  static void Pick(wizard::frmRemitDash& dash, int id) {
    const std::vector<std::string> ids = FirstCells(dash.RC);
    const auto it = std::find(ids.begin(), ids.end(), std::to_string(id));
    ASSERT_NE(it, ids.end()) << id;
    ASSERT_TRUE(dash.RC.ClickRow(static_cast<int32_t>(it - ids.begin())));
  }
  // Selects the account's row in the lower list, as a click does.
  static void PickAccount(wizard::frmRemitDash& dash, const std::string& account) {
    const std::vector<std::string> accounts = FirstCells(dash.RCrem);
    const auto it = std::find(accounts.begin(), accounts.end(), account);
    ASSERT_NE(it, accounts.end()) << account;
    ASSERT_TRUE(dash.RCrem.ClickRow(static_cast<int32_t>(it - accounts.begin())));
  }
  // A column of a communication agreement's row.
  std::string KeyColumn(int id, const std::string& column) {
    return Scalar("select " + column +
                  " as it from koradmin..bankkey where id = " + std::to_string(id));
  }
  std::string KeyPass(int id) { return KeyColumn(id, "keypass"); }
  // A column of a remittance agreement's row.
  std::string RemColumn(int id, const std::string& column) {
    return Scalar("select " + column +
                  " as it from koradmin..bankservicesettings where id = " + std::to_string(id));
  }
  // The layout of that name and kind, as the dashboard fetches it.
  platform::RecordTable Layout(const std::string& name, const std::string& kind) {
    platform::RecordTable layout;
    layout.TableText(m_session->stdlib()->getlayout(name, kind));
    return layout;
  }
  // True when the row holds no keys at all, or a whole pair: a public key, and a private
  // key that opens with the stored password and belongs to it.
  ::testing::AssertionResult PairWhole(int id) {
    const std::string private_key = KeyColumn(id, "keyprivate");
    const std::string public_key = KeyColumn(id, "keypublic");
    if (private_key.empty() && public_key.empty()) return ::testing::AssertionSuccess();
    std::string password;
    try {
      password = wizard::CommunicationAgreements(m_session).KeyPass(id);
    } catch (const std::exception& e) {
      return ::testing::AssertionFailure() << "the stored password cannot be read: " << e.what();
    }
    using platform::crypto::KeyFileCheck;
    if (platform::crypto::CheckPublicKeyFile(public_key).check != KeyFileCheck::kTaken)
      return ::testing::AssertionFailure() << "no public key beside the private one";
    const KeyFileCheck check =
        platform::crypto::CheckPrivateKeyFile(private_key, password, public_key).check;
    if (check != KeyFileCheck::kTaken)
      return ::testing::AssertionFailure() << "torn pair (" << static_cast<int>(check) << ")";
    return ::testing::AssertionSuccess();
  }

  // A public key, made once for all tests.
  static const std::string& PublicKeyPem() {
    static const std::string pem =
        platform::crypto::RsaKeyPair::Generate(2048, 65537).PublicKeyPem();
    return pem;
  }

  std::vector<std::shared_ptr<wizard::frmRemitDash>> m_dashboards;
};

inline void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Stands for the program being stopped at once: nothing after it runs, nothing catches it.
struct Killed {};

// The session with every write counted (stdlib's saverecordbysql and DeleteRecord, db's
// Execute), the program stopped at the write numbered kill_at (from 1): before it
// reaches the host, or just after the host has done it.
inline ObjectRef SessionKilledAt(const ObjectRef& session, int kill_at, bool after_write,
                                 std::shared_ptr<int> writes = std::make_shared<int>(0)) {
  auto count = [writes, kill_at, after_write](const ObjectRef& inner, const char* member) {
    return [=](std::vector<Value>& args) {
      const int number = ++*writes;
      if (number == kill_at && !after_write) throw Killed{};
      Value result = inner->Invoke(member, platform::com::InvokeKind::Method, args);
      if (number == kill_at) throw Killed{};
      return result;
    };
  };
  const ObjectRef stdlib_inner = session->Get("stdlib").AsObject();
  const ObjectRef db_inner = session->Get("db").AsObject();
  auto stdlib = std::make_shared<Interposer>(stdlib_inner);
  stdlib->On("saverecordbysql", count(stdlib_inner, "saverecordbysql"));
  stdlib->On("DeleteRecord", count(stdlib_inner, "DeleteRecord"));
  auto db = std::make_shared<Interposer>(db_inner);
  db->On("Execute", count(db_inner, "Execute"));
  auto outer = std::make_shared<Interposer>(session);
  outer->On("stdlib", [stdlib](std::vector<Value>&) { return Value(ObjectRef(stdlib)); });
  outer->On("db", [db](std::vector<Value>&) { return Value(ObjectRef(db)); });
  return outer;
}

// The session with a db whose Execute fails for statements that hold the text.
inline ObjectRef SessionRefusing(const ObjectRef& session, const std::string& statement_part) {
  const ObjectRef db_inner = session->Get("db").AsObject();
  auto db = std::make_shared<Interposer>(db_inner);
  db->On("Execute", [db_inner, statement_part](std::vector<Value>& args) {
    if (!args.empty() && args[0].ToText().find(statement_part) != std::string::npos)
      return Value(false);
    return db_inner->Invoke("Execute", platform::com::InvokeKind::Method, args);
  });
  auto outer = std::make_shared<Interposer>(session);
  outer->On("db", [db](std::vector<Value>&) { return Value(ObjectRef(db)); });
  return outer;
}

// The cloud's REST client without the cloud: canned answers by path, bytes and all, and
// every call kept.
class FakeNets : public platform::com::Object {
 public:
  struct Call {
    std::string root;
    std::string path;
    std::string body;
    std::string method;
  };
  struct Reply {
    bool ok = false;
    std::string body;
    std::string error;
  };
  FakeNets& Answer(const std::string& path, Reply reply) {
    m_replies[path] = std::move(reply);
    return *this;
  }
  platform::hostapi::RestServiceProxy Proxy() {
    return platform::hostapi::RestServiceProxy(shared_from_this());
  }
  const std::vector<Call>& Calls() const { return m_calls; }

  Value Invoke(std::string_view member, platform::com::InvokeKind kind,
               std::vector<Value>& args) override {
    using platform::com::MemberIs;
    if (kind == platform::com::InvokeKind::Put && MemberIs(member, "ApiRootUrl")) {
      m_root = args.back().ToText();
      return {};
    }
    if (MemberIs(member, "ApiCall")) {
      m_calls.push_back({m_root, args[0].ToText(), args[1].ToText(), args[2].ToText()});
      m_last = m_replies[m_calls.back().path];
      return Value(m_last.ok);
    }
    if (MemberIs(member, "LastServiceResponseBinary"))
      return Value::FromBytes(Value::Bytes(m_last.body.begin(), m_last.body.end()));
    if (MemberIs(member, "LastServiceResponse")) return Value(m_last.body);
    if (MemberIs(member, "m_error")) return Value(m_last.error);
    platform::com::ThrowNoSuchMember(member);
  }

 private:
  std::map<std::string, Reply> m_replies;
  std::vector<Call> m_calls;
  std::string m_root;
  Reply m_last;
};

}  // namespace remit_test
