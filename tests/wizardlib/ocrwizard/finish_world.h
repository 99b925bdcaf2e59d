#pragma once
// The wizard's finish step in the test world: a wizard walked to its closing page on a
// fresh host with a storage account, finora-cloud for the texts and the registration, and
// where a test needs one, finora-cloud's SMTP sink as the host's mail server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/mail/sink_process.h"
#include "platform/os/registry.h"
#include "platform/ui/scripted_desktop.h"
#include "wizard_world.h"
#include "wizardlib/ocrwizard/frm_wiz.h"

namespace wizard_test {

#define START_CLOUD(...) \
  ASSERT_TRUE(StartCloud(__VA_ARGS__)) << "finora-cloud could not be started"

inline constexpr const char* kExistingId = "55501234";
inline constexpr const char* kProviderId = "10203040";
inline constexpr const char* kNetsAddress = "ocr.endring@nets.example";

class FinishWorld : public WizardWorld {
 protected:
  void SetUp() override {
    WizardWorld::SetUp();
    for (const char* name : {"FINORA_SMTP_HOST", "FINORA_SMTP_PORT", "FINORA_SMTP_USER",
                             "FINORA_SMTP_PASSWORD", "FINORA_SMTP_TLS", "FINORA_SMTP_TIMEOUT"}) {
      Env(name, std::nullopt);
    }
    GiveAccount("demoas");
  }

  // A wizard for a company with the recorded agreement id, on its closing page.
  std::shared_ptr<wizard::frmWiz> OpenAtClosingPage(const std::string& agreement_id = "") {
    SetAgreementId(agreement_id);
    auto wiz = std::make_shared<wizard::frmWiz>();
    wiz->Put("us", Value(ObjectRef(m_session)));
    wiz->Show();
    wiz->cmdNext.Click();
    wiz->chkApprove.Click();
    wiz->cmdNext.Click();
    wiz->cmdNext.Click();
    EXPECT_EQ(wiz->cmdNext.Caption(), "Fullfør");
    return wiz;
  }
  // Presses "Fullfør" and gives the message box it showed.
  platform::ui::MessageBoxRecord Finish(wizard::frmWiz& wiz) {
    const size_t before = m_desktop->MessageBoxes().size();
    EXPECT_TRUE(wiz.cmdNext.Click());
    EXPECT_EQ(m_desktop->MessageBoxes().size(), before + 1);
    EXPECT_EQ(m_desktop->Cursor(), platform::ui::vbDefault);
    if (m_desktop->MessageBoxes().size() == before) return {};
    return m_desktop->MessageBoxes().back();
  }

  void SetField(wizard::frmWiz& wiz, const std::string& name, const std::string& value) {
    const int32_t field = wiz.Vx1.FieldNumber(name);
    ASSERT_GT(field, 0) << name;
    wiz.Vx1.SetFieldValue(field, value);
  }

  // The requests of the path that reached the cloud, as logged.
  std::vector<nlohmann::json> Logged(const std::string& path) const {
    std::vector<nlohmann::json> requests;
    std::ifstream log(m_folder / "requests.jsonl");
    for (std::string line; std::getline(log, line);) {
      const auto entry = nlohmann::json::parse(line, nullptr, false);
      if (entry.is_object() && entry.value("path", "") == path) requests.push_back(entry);
    }
    return requests;
  }
  std::vector<std::string> RegisterBodies() const {
    std::vector<std::string> bodies;
    for (const auto& entry : Logged("/api/nets/register"))
      bodies.push_back(entry.value("body", ""));
    return bodies;
  }

  // The first row's column "it" of a query, as text.
  std::string Scalar(const std::string& sql) {
    return m_session->db()->getsql(sql, "it", Value("")).ToText();
  }
  std::string AgreementId() { return Scalar("select top 1 OCRAvtaleID as it from y..bedrift"); }
  int SavedRows() { return std::stoi(Scalar("select count(*) as it from a..BankServiceSettings")); }
  // A column of the last saved service settings.
  std::string Saved(const std::string& column) {
    return Scalar("select " + column + " as it from a..BankServiceSettings order by id desc");
  }

  // finora-cloud's SMTP sink as the host's mail server; a running one is stopped first,
  // and each keeps a log of its own.
  void StartSink(std::vector<std::string> args = {}) {
    m_sink.reset();
    m_sink = std::make_unique<mail_test::SinkProcess>(
        m_folder / ("mail" + std::to_string(++m_sinks) + ".jsonl"), std::move(args));
    ASSERT_GT(m_sink->Port(), 0) << m_sink->Output();
    ::setenv("FINORA_SMTP_PORT", std::to_string(m_sink->Port()).c_str(), 1);
  }

  // The host's record of its bitmap path, from which the wizard finds the mail service.
  static void SetBitmapPath(const std::string& path) {
    platform::os::HKEY key = 0;
    ASSERT_EQ(platform::os::RegCreateKeyA(platform::os::HKEY_LOCAL_MACHINE,
                                          "Software\\Varndal\\Kor32\\Bitmaps", &key),
              platform::os::ERROR_SUCCESS);
    std::string data = path;
    data.push_back('\0');
    EXPECT_EQ(platform::os::RegSetValueExA(key, "kor_16", 0, platform::os::REG_SZ,
                                           reinterpret_cast<const uint8_t*>(data.data()),
                                           static_cast<uint32_t>(data.size())),
              platform::os::ERROR_SUCCESS);
    platform::os::RegCloseKey(key);
  }

  std::unique_ptr<mail_test::SinkProcess> m_sink;
  int m_sinks = 0;
};

}  // namespace wizard_test
