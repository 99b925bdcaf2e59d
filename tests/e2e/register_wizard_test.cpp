// finora-host wizard registers an OCR agreement from the first page to the success
// message, against finora-cloud and its SMTP sink: the rows the host keeps, the request
// the service received and, for a company with an agreement already, the notice to Nets.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "e2e/cloud_process.h"
#include "e2e/host_cli.h"
#include "host/mail/mail_reading.h"
#include "host/src/session/database.h"
#include "platform/core/date.h"
#include "platform/core/regional_settings.h"
#include "platform/os/clock.h"
#include "platform/os/scratch_folder.h"
#include "support/transcript.h"

namespace {

using e2e::host::RunHost;

constexpr const char* kNoticeSentence =
    "En melding er sendt til Nets for å gjøre oppmerksom på endringen av din eksisterende "
    "OCR-avtale. En slik endring vil ta ca 5 virkedager. En kopi av denne meldingen er sendt til "
    "kari.nordmann@demo.example";

// From the first page to "Fullfør", making the storage account on the way, then "Lukk".
const std::string kRegistration = std::string(e2e::host::kWizardToFinish) + "click Lukk\n";

using test_support::ExpectInOrder;

class RegisterWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cloud = std::make_unique<e2e::cloud::CloudProcess>(
        std::vector<std::string>{"--port", "0", "--smtp-port", "0", "--log", m_log});
    ASSERT_TRUE(m_cloud->Started()) << m_cloud->Output();
    // The ports are printed together once both listen.
    ASSERT_GT(m_cloud->SmtpPort(), 0) << m_cloud->Output();
    m_smtp_port = std::to_string(m_cloud->SmtpPort());
    m_prefix = m_folder.Path() + "/host";
    ASSERT_NO_FATAL_FAILURE(e2e::host::InstallHost(m_prefix));
  }

  // As the demo user, an administrator whose contact data fill the registration form,
  // unless the test names another.
  e2e::host::HostRun Wizard(const std::string& script, const std::string& user = "demo") {
    const std::string file = m_folder.Path() + "/script.txt";
    std::ofstream(file, std::ios::trunc) << script;
    return RunHost({"wizard", "--prefix", m_prefix, "--user", user, "--script", file},
                   {{"FINORA_CLOUD_URL", m_cloud->HttpUrl()},
                    {"NO_PROXY", "127.0.0.1"},
                    {"FINORA_SMTP_PORT", m_smtp_port}});
  }
  std::string Sql(const std::string& query) {
    const auto run = RunHost({"sql", "--prefix", m_prefix, query});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return run.output;
  }
  // The log's entries of one kind: requests of a path, or mails ("smtp").
  std::vector<nlohmann::json> Logged(const std::string& path_or_smtp) const {
    return e2e::cloud::LoggedEntries(m_log, path_or_smtp);
  }

  // The requests to the storage account service that reached finora-cloud so far.
  size_t AccountRequests() const {
    std::ifstream log(m_log);
    size_t count = 0;
    for (std::string line; std::getline(log, line);)
      count += line.find("\"path\":\"/api/account/") != std::string::npos ? 1 : 0;
    return count;
  }

  finora_test::ScratchFolder m_folder;
  finora_test::EnvScope m_server{"FINORA_DB_SERVER", std::nullopt};
  finora_test::EnvScope m_prefix_env{"FINORA_PREFIX", std::nullopt};
  finora_test::EnvScope m_token{"FINORA_CLOUD_USER_TOKEN", std::nullopt};
  finora_test::EnvScope m_smtp_host{"FINORA_SMTP_HOST", std::nullopt};
  finora_test::EnvScope m_smtp_tls{"FINORA_SMTP_TLS", std::nullopt};
  finora_test::EnvScope m_smtp_user{"FINORA_SMTP_USER", std::nullopt};
  std::string m_log = m_folder / "cloud.jsonl";
  std::unique_ptr<e2e::cloud::CloudProcess> m_cloud;
  std::string m_smtp_port;
  std::string m_prefix;
};

TEST_F(RegisterWizard, ANewAgreementIsRegisteredSavedAndTheCompanyMarked) {
  const auto run = Wizard(kRegistration);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectInOrder(
      run.output,
      {"page 3 \"Ny avtale\"\n", "> click Fullfør\n",
       "message box (information) \"Finora-avtale opprettet\":\n  | Avtale er opprettet.\n",
       "  buttons: Hjelp | Forrige (disabled) | Fullfør (disabled) | Lukk\n",
       "> click Lukk\n== frmWiz closes\n"});
  EXPECT_EQ(run.output.find("En melding er sendt"), std::string::npos);

  EXPECT_EQ(
      Sql("select clientnr, serviceid, isactive, account, contactname, contactemail, "
          "contactphone, fullauto, getfiles from a..BankServiceSettings"),
      "clientnr\tserviceid\tisactive\taccount\tcontactname\tcontactemail\tcontactphone\tfullauto\t"
      "getfiles\n"
      "1001\t1\t1\t15031234562\tKari Nordmann\tkari.nordmann@demo.example\t22334455\t-1\t0\n");
  EXPECT_EQ(Sql("select OCRAvtaleID from y..bedrift"), "OCRAvtaleID\n1\n");

  EXPECT_EQ(Logged("/api/public/account/canactivate/15031234562").size(), 1U);
  const auto registrations = Logged("/api/nets/register");
  ASSERT_EQ(registrations.size(), 1U);
  EXPECT_EQ(registrations[0]["method"], "POST");
  EXPECT_EQ(registrations[0]["body"],
            "{ \"KidLen\": 15, \"Modulus\": 10, \"Accountnumber\": \"15031234562\", \"Orgno\": "
            "\"987654325\", \"ContactPerson\": \"Kari Nordmann\", \"Email\": "
            "\"kari.nordmann@demo.example\", \"Phone\": \"22334455\", \"agreementtextid\": \"3\"}");
  EXPECT_TRUE(Logged("smtp").empty());
}

TEST_F(RegisterWizard, AnExistingAgreementIsRegisteredAndNetsToldOfTheChange) {
  {
    auto db = host::Database::Open(m_prefix + "/db");
    db->Exec("UPDATE y.bedrift SET OCRAvtaleID = '55501234'");
  }
  const auto run = Wizard(kRegistration);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectInOrder(run.output, {"page 2 \"Eksisterende avtale\"\n", "> click Fullfør\n",
                             "message box (information) \"Finora-avtale opprettet\":\n"
                             "  | Avtale er opprettet.\n  | " +
                                 std::string(kNoticeSentence) + "\n",
                             "> click Lukk\n== frmWiz closes\n"});

  EXPECT_EQ(Sql("select count(*) as n from a..BankServiceSettings"), "n\n1\n");
  EXPECT_EQ(Sql("select OCRAvtaleID from y..bedrift"), "OCRAvtaleID\n55501234\n");
  EXPECT_TRUE(Logged("/api/public/account/canactivate/15031234562").empty());
  EXPECT_EQ(Logged("/api/nets/register").size(), 1U);

  const auto mails = Logged("smtp");
  ASSERT_EQ(mails.size(), 1U);
  EXPECT_EQ(mails[0]["mail_from"], "kari.nordmann@demo.example");
  EXPECT_EQ(mails[0]["rcpt_to"],
            nlohmann::json({"ocr.endring@nets.example", "kari.nordmann@demo.example"}));
  const mail_test::Mail mail = mail_test::ReadMail(mails[0]["data"].get<std::string>());
  EXPECT_EQ(mail_test::DecodeWords(mail.Header("Subject").value_or("")),
            "Endring OCR-avtale Demo AS");
  EXPECT_EQ(mail_test::DisplayName(mail_test::DecodeWords(mail.Header("From").value_or(""))),
            "Kari Nordmann");
  const std::string body = mail_test::DecodeQuotedPrintable(mail.body);
  // The notice's template as finora-cloud publishes it, filled with the form's values.
  const platform::Date today = platform::os::LocalNow().DateOnly();
  const int ahead = today.Weekday() == 0 ? 5 : today.Weekday() == 6 ? 6 : 7;
  const std::string change_date =
      platform::RegionalSettings::Norwegian().FormatShortDate(today.AddDays(ahead));  // the host's default
  for (const std::string& text :
       {"Vi ønsker å endre eksisterende OCR-avtale 55501234 for konto 15031234562, slik at "
        "OCR-filene fra og med " +
            change_date + " leveres gjennom Finora.",
        std::string("Firma: Demo AS\r\nKontaktperson: Kari Nordmann\r\nTelefon: 22334455\r\n"
                    "E-post: kari.nordmann@demo.example")}) {
    EXPECT_NE(body.find(text), std::string::npos) << text << "\nin\n" << body;
  }
  EXPECT_EQ(body.find('%'), std::string::npos) << body;
}

// A bookkeeper reads every page of the wizard, but the storage account and the
// registration are an administrator's: each is refused with a message box that names the
// right, and nothing reaches the cloud or changes in the host.
TEST_F(RegisterWizard, ABookkeeperReadsThePagesButMakesNoAccountAndRegistersNothing) {
  const auto added = RunHost({"user", "add", "rita", "--role", "regnskap", "--prefix", m_prefix});
  ASSERT_EQ(added.exit_code, 0) << added.output;
  const std::string refusal =
      "message box (exclamation) \"Advarsel\":\n"
      "  | Du har ikke rettighet til dette. Det krever rettigheten «admin»; be en administrator "
      "om tilgang.\n";

  const std::string before_account = e2e::host::DumpHostState(m_prefix);
  const auto account = Wizard("click Neste\nlink CreateKor24Account\nwait 10\n", "rita");
  EXPECT_EQ(account.exit_code, 0) << account.output;
  ExpectInOrder(account.output, {"page 1 \"Avtalevilkår\"\n", "> wait 10\n" + refusal});
  EXPECT_EQ(account.output.find("frmCreateKor24Docs"), std::string::npos) << account.output;
  EXPECT_EQ(AccountRequests(), 0U);
  EXPECT_EQ(e2e::host::DumpHostState(m_prefix), before_account);

  // An administrator makes the account; the bookkeeper then walks to "Fullfør".
  const auto made = Wizard(
      "click Neste\nlink CreateKor24Account\nwait 10\nwait 1000\n"
      "type txtEmail kari.nordmann@demo.example\ntype txtPwd(0) hemmelig\n"
      "type txtPwd(1) hemmelig\nclick OK\n");
  ASSERT_EQ(made.exit_code, 0) << made.output;
  ASSERT_GT(AccountRequests(), 0U);
  const std::string before_registration = e2e::host::DumpHostState(m_prefix);
  const auto run = Wizard(
      "click Neste\ntick chkApprove\nclick Neste\nclick Neste\nclick Fullfør\nclick Avbryt\n",
      "rita");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ExpectInOrder(run.output, {"page 4 \"Registrering\"\n", "page 3 \"Ny avtale\"\n",
                             "> click Fullfør\n" + refusal, "> click Avbryt\n== frmWiz closes\n"});
  // The pages' texts are read; nothing is asked of the account check or of Nets.
  EXPECT_TRUE(Logged("/api/public/account/canactivate/15031234562").empty());
  EXPECT_TRUE(Logged("/api/nets/register").empty());
  EXPECT_TRUE(Logged("smtp").empty());
  EXPECT_EQ(e2e::host::DumpHostState(m_prefix), before_registration);
  EXPECT_EQ(Sql("select count(*) as n from a..BankServiceSettings"), "n\n0\n");
}

}  // namespace
