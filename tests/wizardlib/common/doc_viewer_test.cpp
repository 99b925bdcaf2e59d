/*
 * Tests docViewer::ShellApp and OpenDocument with recording programs named by FINORA_OPENER and
 * FINORA_FALLBACK_VIEWER and a ScriptedDesktop that collects message boxes. ShellApp returns false
 * and shows a critical "Advarsel" box with a code when the document is missing or the opener exits
 * with a nonzero status. OpenDocument shows no box, hands the document to the fallback viewer when
 * the opener fails or cannot be found, and starts nothing for a missing or empty path.
 */
#include "wizardlib/common/doc_viewer.h"

#include <gtest/gtest.h>

#include "platform/os/scratch_folder.h"
#include "platform/ui/scripted_desktop.h"
#include "wizardlib/common/sub_routines.h"

namespace wizard {
namespace {

using finora_test::EnvScope;
using finora_test::RecordingProgram;
using finora_test::ScratchFolder;
using Args = std::vector<std::string>;

// The opener and the fallback viewer are recording programs named by the settings.
class Launching : public ::testing::Test {
 protected:
  // Each call makes a new opener whose name carries its exit status; emplace destroys the previous
  // EnvScope before the new one points FINORA_OPENER at it.
  void UseOpener(int exit_status) {
    m_opener.emplace(m_dir.Path(), "opener" + std::to_string(exit_status), exit_status);
    m_opener_env.emplace("FINORA_OPENER", m_opener->Path());
  }

  ScratchFolder m_dir;
  EnvScope m_prefix{"FINORA_PREFIX", std::nullopt};
  RecordingProgram m_viewer{m_dir.Path(), "viewer"};
  EnvScope m_viewer_env{"FINORA_FALLBACK_VIEWER", m_viewer.Path()};
  std::optional<RecordingProgram> m_opener;
  std::optional<EnvScope> m_opener_env;
  // Members are built in declaration order, so m_desktop exists before m_scope takes it, and the
  // programs live inside m_dir, which is built first.
  std::shared_ptr<platform::ui::ScriptedDesktop> m_desktop =
      std::make_shared<platform::ui::ScriptedDesktop>();
  platform::ui::ScopedDesktop m_scope{m_desktop};
  std::string m_document = m_dir / "Nets avtale.pdf";
};

TEST_F(Launching, ShellAppOpensAnAddressSilently) {
  UseOpener(0);
  docViewer viewer;
  EXPECT_TRUE(viewer.ShellApp("https://example.no/hjelp?a=1&b=2", "open", ""));
  EXPECT_EQ(m_opener->Arguments(), Args{"https://example.no/hjelp?a=1&b=2"});
  EXPECT_TRUE(m_desktop->MessageBoxes().empty());
}

TEST_F(Launching, ShellAppShowsTheCodeOfARefusal) {
  finora_test::WriteFile(m_document, "%PDF");
  // A missing document gives "Error: 2" and never starts the opener; opener exit 3 or 4 gives
  // "Error: 31" and exit 1 gives "Error: 29", for files and addresses alike.
  const struct {
    std::string document;
    int exit_status;
    std::string message;
    bool started;
  } cases[] = {
      {m_dir / "missing.pdf", 0, "Error: 2", false},
      {m_document, 3, "Error: 31", true},
      {m_document, 1, "Error: 29", true},
      {"https://example.no", 4, "Error: 31", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document + " " + std::to_string(c.exit_status));
    UseOpener(c.exit_status);
    // The desktop keeps boxes across cases, so counting from before checks that each call adds
    // exactly one.
    const size_t before = m_desktop->MessageBoxes().size();
    EXPECT_FALSE(docViewer().ShellApp(c.document, "open", ""));
    ASSERT_EQ(m_desktop->MessageBoxes().size(), before + 1);
    EXPECT_EQ(m_desktop->MessageBoxes().back().text, c.message);
    EXPECT_EQ(m_desktop->MessageBoxes().back().Buttons(), platform::ui::vbOKOnly);
    // A warning like the program's others: its icon and title, never a bare box.
    EXPECT_EQ(m_desktop->MessageBoxes().back().Icon(), platform::ui::vbCritical);
    EXPECT_EQ(m_desktop->MessageBoxes().back().title, "Advarsel");
    EXPECT_EQ(m_opener->Ran(), c.started);
  }
}

TEST_F(Launching, OpenDocumentUsesTheFallbackViewerOnlyWhenNoProgramClaimsTheFile) {
  finora_test::WriteFile(m_document, "%PDF");
  UseOpener(0);
  OpenDocument(m_document, 42);
  EXPECT_EQ(m_opener->Arguments(), Args{m_document});

  // An opener exiting with 3 still receives the document; the fallback viewer then gets it too,
  // and unlike ShellApp no box appears.
  UseOpener(3);
  OpenDocument(m_document, 42);
  EXPECT_EQ(m_opener->Arguments(), Args{m_document});
  EXPECT_EQ(m_viewer.AwaitArguments(), Args{m_document});
  EXPECT_TRUE(m_desktop->MessageBoxes().empty());
}

TEST_F(Launching, OpenDocumentFallsBackWhenNoOpenerIsInstalled) {
  finora_test::WriteFile(m_document, "%PDF");
  // A path with no program behind it makes the opener impossible to start, which also leads to the
  // fallback viewer.
  EnvScope opener("FINORA_OPENER", m_dir / "not-installed");
  OpenDocument(m_document, 0);
  EXPECT_EQ(m_viewer.AwaitArguments(), Args{m_document});
}

TEST_F(Launching, OpenDocumentOnAMissingFileDoesNothingVisible) {
  UseOpener(0);
  // Neither a missing path nor an empty one may reach either program or show a box.
  OpenDocument(m_dir / "missing.pdf", 0);
  OpenDocument("", 0);
  EXPECT_FALSE(m_opener->Ran());
  EXPECT_FALSE(m_viewer.Ran());
  EXPECT_TRUE(m_desktop->MessageBoxes().empty());
}

}  // namespace
}  // namespace wizard
