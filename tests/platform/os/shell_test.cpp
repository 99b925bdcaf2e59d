#include "platform/os/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/core/failure_report.h"
#include "platform/os/scratch_folder.h"

namespace platform::os {
namespace {

using finora_test::RecordingProgram;
using finora_test::ScratchFolder;
using finora_test::WriteFile;
using Args = std::vector<std::string>;

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() { WriteFile(m_document, "%PDF-1.4\n"); }

  ScratchFolder m_dir;
  std::string m_document = m_dir / "avtale.pdf";
};

TEST_F(ShellTest, AnswersByTheOpenersExitStatus) {
  const struct {
    int exit_status;
    int32_t answer;
  } cases[] = {
      {0, kShellAccepted},      {2, kShellFileNotFound}, {3, kShellNoAssociation},
      {4, kShellNoAssociation}, {1, kShellActionFailed}, {9, kShellActionFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exit_status);
    RecordingProgram opener(m_dir.Path(), "opener" + std::to_string(c.exit_status), c.exit_status);
    EXPECT_EQ(Shell(opener.Path(), "").Execute(m_document, "open"), c.answer);
    EXPECT_EQ(opener.Arguments(), Args{m_document});
  }
  EXPECT_GT(kShellAccepted, 32);
}

TEST_F(ShellTest, HandsEachDocumentOverAsOneUnchangedArgument) {
  const std::string awkward = m_dir / "a b 'c' \"d\"; $(touch x) `y` & |z.pdf";
  WriteFile(awkward, "x");
  const struct {
    std::string document;
    std::string argument;
  } cases[] = {
      {m_document, m_document},
      {awkward, awkward},
      {"https://example.no/sak?a=1&b=$(id);c d", "https://example.no/sak?a=1&b=$(id);c d"},
      {"mailto:post@example.no", "mailto:post@example.no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    RecordingProgram opener(m_dir.Path(), "opener");
    EXPECT_EQ(Shell(opener.Path(), "").Execute(c.document), kShellAccepted);
    EXPECT_EQ(opener.Arguments(), Args{c.argument});
  }
  EXPECT_FALSE(std::filesystem::exists(m_dir / "x"));

  // A relative path that looks like an option is made into a path.
  const std::string here = std::filesystem::current_path();
  std::filesystem::current_path(m_dir.Path());
  WriteFile("-n", "x");
  RecordingProgram opener(m_dir.Path(), "opener");
  EXPECT_EQ(Shell(opener.Path(), "").Execute("-n"), kShellAccepted);
  EXPECT_EQ(opener.Arguments(), Args{"./-n"});
  std::filesystem::current_path(here);
}

TEST_F(ShellTest, StartsNothingForAMissingFileOrAnUnknownVerb) {
  const struct {
    std::string document;
    std::string verb;
    int32_t answer;
  } cases[] = {
      {m_dir / "missing.pdf", "open", kShellFileNotFound},
      {"", "open", kShellFileNotFound},
      {"missing-relative.pdf", "open", kShellFileNotFound},
      {m_document, "print", kShellNoAssociation},
      {m_document, "edit", kShellNoAssociation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document + " " + c.verb);
    RecordingProgram opener(m_dir.Path(), "opener-none");
    EXPECT_EQ(Shell(opener.Path(), "").Execute(c.document, c.verb), c.answer);
    EXPECT_FALSE(opener.Ran());
  }
}

TEST_F(ShellTest, AcceptsOpenInAnyCaseOrNoVerb) {
  for (const std::string verb : {"open", "Open", "OPEN", ""}) {
    SCOPED_TRACE(verb);
    RecordingProgram opener(m_dir.Path(), "opener");
    EXPECT_EQ(Shell(opener.Path(), "").Execute(m_document, verb), kShellAccepted);
  }
}

TEST_F(ShellTest, AnOpenerThatCannotStartClaimsNothing) {
  EXPECT_EQ(Shell(m_dir / "no-such-opener", "").Execute(m_document), kShellNoAssociation);
  EXPECT_EQ(Shell("", "").Execute(m_document), kShellNoAssociation);
}

TEST_F(ShellTest, EveryRefusalIsReportedWithItsCauseAndAnAcceptedDocumentIsNot) {
  std::vector<std::string> reports;
  const FailureSink previous = SetFailureSink([&](std::string_view place, std::string_view cause) {
    reports.push_back(std::string(place) + ": " + std::string(cause));
  });
  RecordingProgram failing(m_dir.Path(), "opener-fails", 1);
  RecordingProgram accepting(m_dir.Path(), "opener-ok");
  const struct {
    std::string opener;
    std::string document;
    std::string report;  // "" when none
  } cases[] = {
      {m_dir / "no-such-opener", m_document,
       "Shell.Execute: open \"" + m_document + "\": 31 \"" + m_dir / "no-such-opener" +
           "\" cannot be started: No such file or directory"},
      // The query of an address may carry what is nobody's business.
      {m_dir / "no-such-opener", "https://hjelp.example/finora?token=abc#top",
       "Shell.Execute: open \"https://hjelp.example/finora\": 31 \"" + m_dir / "no-such-opener" +
           "\" cannot be started: No such file or directory"},
      {accepting.Path(), m_dir / "missing.pdf",
       "Shell.Execute: open \"" + m_dir / "missing.pdf" + "\": 2 the file is not found"},
      {failing.Path(), m_document,
       "Shell.Execute: open \"" + m_document + "\": 29 the opener failed"},
      {accepting.Path(), m_document, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opener + " " + c.document);
    reports.clear();
    Shell(c.opener, "").Execute(c.document, "open");
    EXPECT_EQ(reports, c.report.empty() ? Args{} : Args{c.report});
  }
  reports.clear();
  EXPECT_FALSE(Shell("", m_dir / "no-such-viewer").OpenInFallbackViewer(m_document));
  EXPECT_EQ(reports, Args{"Shell.OpenInFallbackViewer: \"" + m_dir / "no-such-viewer" +
                          "\" cannot be started for \"" + m_document + "\""});
  SetFailureSink(previous);
}

TEST_F(ShellTest, FallbackViewerGetsThePathAsItsOwnArgument) {
  const std::string path = m_dir / "my file; rm -rf x.dat";
  RecordingProgram viewer(m_dir.Path(), "viewer");
  EXPECT_TRUE(Shell("", viewer.Path()).OpenInFallbackViewer(path));
  EXPECT_EQ(viewer.AwaitArguments(), Args{path});
  EXPECT_FALSE(Shell("", m_dir / "no-such-viewer").OpenInFallbackViewer(path));
}

// The opener and the viewer get the environment without the settings that hold secrets:
// by their names, and any whose value holds a user and a password ("user:pw@").
TEST_F(ShellTest, ProgramsStartWithoutTheSettingsThatHoldSecrets) {
  const struct {
    const char* name;
    std::string value;  // "" for "v-" and the name
    bool kept;
  } cases[] = {
      {"FINORA_SMTP_PASSWORD", "", false},     {"FINORA_CLOUD_USER_TOKEN", "", false},
      {"FINORA_DB", "", false},                {"FINORA_DB_PASSWORD", "", false},
      {"FINORA_TRUST_PASSPHRASE", "", false},  {"FINORA_STORED_PASSWORD_PASSPHRASE", "", false},
      {"PGPASSWORD", "", false},               {"AWS_SECRET_ACCESS_KEY", "", false},
      {"FINORA_SECRET_FILE", "", false},       {"FINORA_PREFIX", "", true},
      {"FINORA_SMTP_HOST", "", true},          {"LANG", "", true},
      {"HTTP_PROXY", "http://kari:pw1@proxy.example:3128", false},
      {"https_proxy", "kari:pw2@proxy.example:3128", false},
      {"ALL_PROXY", "socks5h://proxy.example,http://ola:pw3@backup.example", false},
      {"FINORA_MIRROR", "ftp://:pw4@files.example/", false},
      {"FTP_PROXY", "http://proxy.example:3128", true},
      {"NO_PROXY", "localhost,127.0.0.1", true},
      {"FINORA_CONTACT", "kari@demo.example", true},
      {"FINORA_PLUGINS", "/opt/a:/opt/b@2", true},
  };
  const auto value_of = [](const auto& c) {
    return c.value.empty() ? std::string("v-") + c.name : c.value;
  };
  std::vector<std::unique_ptr<finora_test::EnvScope>> env;
  for (const auto& c : cases)
    env.push_back(std::make_unique<finora_test::EnvScope>(c.name, value_of(c)));
  const std::string record = m_dir / "env.txt";
  const std::string program = m_dir / "env-opener";
  WriteFile(program, "#!/bin/sh\nenv > '" + record + ".part'\nmv -f '" + record + ".part' '" +
                         record + "'\n");
  ::chmod(program.c_str(), 0700);
  for (const bool viewer : {false, true}) {
    SCOPED_TRACE(viewer ? "viewer" : "opener");
    std::filesystem::remove(record);
    if (viewer) {
      ASSERT_TRUE(Shell("", program).OpenInFallbackViewer(m_document));
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      ASSERT_EQ(Shell(program, "").Execute(m_document), kShellAccepted);
    }
    const std::string seen = finora_test::ReadFile(record);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(seen.find(std::string(c.name) + "=" + value_of(c)) != std::string::npos, c.kept);
      EXPECT_EQ(HoldsSecret(std::string(c.name) + "=" + value_of(c)), !c.kept);
    }
  }
}

TEST_F(ShellTest, SettingsNameTheOpenerAndTheViewer) {
  finora_test::EnvScope prefix("FINORA_PREFIX", std::nullopt);
  {
    finora_test::EnvScope opener("FINORA_OPENER", std::nullopt);
    finora_test::EnvScope viewer("FINORA_FALLBACK_VIEWER", std::nullopt);
    EXPECT_EQ(Shell::FromSettings().Opener(), "xdg-open");
    EXPECT_FALSE(Shell::FromSettings().FallbackViewer().empty());
  }
  finora_test::EnvScope opener("FINORA_OPENER", "/opt/open");
  finora_test::EnvScope viewer("FINORA_FALLBACK_VIEWER", "/opt/view");
  EXPECT_EQ(Shell::FromSettings().Opener(), "/opt/open");
  EXPECT_EQ(Shell::FromSettings().FallbackViewer(), "/opt/view");
}

}  // namespace
}  // namespace platform::os
