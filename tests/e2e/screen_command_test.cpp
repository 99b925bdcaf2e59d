// finora-host wizard --gui: the window opens through the module on the host's session as
// the scripted run opens it, and goes before the screen's desktop does. The screen here
// is a stand-in that shows the window on the scripted desktop and closes it at once.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "e2e/cloud_process.h"
#include "e2e/host_cli.h"
#include "host/src/cli/form_script.h"
#include "host/src/cli/form_script_command.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/progids.h"
#include "platform/os/scratch_folder.h"
#include "platform/ui/desktop.h"

namespace {

TEST(HostCliScreen, OpensTheWizardThroughTheModuleAndReleasesItWhileTheDesktopIsThere) {
  finora_test::ScratchFolder folder;
  finora_test::EnvScope server{"FINORA_DB_SERVER", std::nullopt};
  finora_test::EnvScope prefix_env{"FINORA_PREFIX", std::nullopt};
  e2e::cloud::CloudProcess cloud(std::vector<std::string>{"--port", "0"});
  ASSERT_TRUE(cloud.Started()) << cloud.Output();
  finora_test::EnvScope cloud_url{"FINORA_CLOUD_URL", cloud.HttpUrl()};
  finora_test::EnvScope no_proxy{"NO_PROXY", "127.0.0.1"};
  const std::string prefix = folder.Path() + "/host";
  ASSERT_NO_FATAL_FAILURE(e2e::host::InstallHost(prefix));

  std::istringstream no_actions;
  std::ostringstream transcript;
  bool released_on_screen = false;
  host::cli::Options options;
  options.prefix = prefix;
  options.screen = [&](const std::function<bool()>& open, const std::function<void()>& release,
                       const host::cli::ScreenScript* script) {
    EXPECT_EQ(script, nullptr) << "no --script, no script";
    auto desktop = std::make_shared<host::cli::FormScript>(no_actions, transcript);
    platform::ui::ScopedDesktop scope(desktop);
    const bool opened = open();
    release();
    released_on_screen = &platform::ui::GetDesktop() == desktop.get();
    return opened ? 0 : 1;
  };

  EXPECT_EQ(
      host::cli::RunFormOnScreen(options, {platform::hostapi::progid::kStartupWiz,
                                           platform::hostapi::members::startup_wiz::kActivate}),
      0);
  EXPECT_TRUE(released_on_screen);
  // The wizard came up on the screen's desktop and went when the module was released.
  const std::string shown = transcript.str();
  const auto opens = shown.find("\" opens\n");
  const auto closes = shown.find(" closes\n");
  ASSERT_NE(opens, std::string::npos) << shown;
  EXPECT_NE(closes, std::string::npos) << shown;
  EXPECT_LT(opens, closes) << shown;
}

TEST(HostCliScreen, AProgramWithoutAScreenSaysSo) {
  host::cli::Options options;
  options.prefix = "/nonexistent";
  EXPECT_EQ(
      host::cli::RunFormOnScreen(options, {platform::hostapi::progid::kStartupWiz,
                                           platform::hostapi::members::startup_wiz::kActivate}),
      1);
}

}  // namespace
