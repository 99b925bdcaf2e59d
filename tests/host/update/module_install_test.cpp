/*
 * Checks three things about module files on the host. First, InstallModuleFiles takes the patch
 * file from the folder in FINORA_PLUGIN_DIR and puts it in the config's patch folder; it throws
 * when the file is missing and returns only the names it wrote. Second, the set-up plugin can be
 * created by its ProgID once RegisterModulePlugins has run. Third, a plugin registration that
 * cannot serve the class makes CreateObject fail with kErrCannotCreateObject and a description
 * that says why.
 */
#include "host/src/update/module_install.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "host/src/update/system_update.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"

namespace {

using platform::Value;

class ModuleInstallTest : public host_test::HostFixture {};

TEST_F(ModuleInstallTest, InstallsThePatchFileOnlyWhenItChanged) {
  finora_test::ScratchFolder plugins;
  // The plugin folder starts empty, so the first install call finds no patch file.
  finora_test::EnvScope plugin_dir("FINORA_PLUGIN_DIR", plugins.Path());
  const host::HostConfig config = m_session->config();
  EXPECT_THROW(host::InstallModuleFiles(config),
               platform::ComError);  // the module has no patch file

  finora_test::WriteFile(plugins / "finora.ptx", "version = 2.0\n");
  // The first install writes the file and returns its name; the third call, with the file
  // unchanged, must return an empty list.
  EXPECT_EQ(host::InstallModuleFiles(config), std::vector<std::string>{"finora.ptx"});
  EXPECT_EQ(finora_test::ReadFile(config.PatchFolder() + "/finora.ptx"), "version = 2.0\n");
  EXPECT_TRUE(host::InstallModuleFiles(config).empty());
}

TEST_F(ModuleInstallTest, TheSetupPluginIsLoadedByItsProgId) {
  // Registration has to come before CreateObject for the ProgID to resolve.
  host::RegisterModulePlugins();
  platform::ObjectRef setup = platform::com::CreateObject("finorasystemsetup.SETUP");
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->Get("m_error"), Value(""));
  // Unset layout: nothing happens, nothing is raised.
  std::vector<Value> args{Value(platform::ObjectRef())};
  setup->Invoke("CheckSysUpdatesLay", platform::com::InvokeKind::Method, args);
  EXPECT_EQ(setup->Get("m_error"), Value(""));
}

TEST_F(ModuleInstallTest, PluginsThatCannotServeGiveAClearError) {
  struct Case {
    const char* library;
    const char* message;
  } cases[] = {
      {"/no/such/libFinoraSystemsetup.so", "Test.missing"},
      {FINORA_BIN_DIR "/libfinora_platform.so", "FinoraPluginEntry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    // The same ProgID is registered again with each case's library.
    platform::com::RegisterPlugin("Test.missing", c.library);
    try {
      platform::com::CreateObject("Test.missing");
      ADD_FAILURE() << "no error";
    } catch (const platform::ComError& e) {
      EXPECT_EQ(e.Number(), platform::kErrCannotCreateObject);
      // The description must say what went wrong: the ProgID when the library cannot be opened, or
      // the entry symbol when the library has none.
      EXPECT_NE(e.Description().find(c.message), std::string::npos) << e.Description();
    }
  }
  platform::com::UnregisterClass("Test.missing");
  // A plug-in that serves other classes only.
  platform::com::RegisterPlugin("Test.other", FINORA_BIN_DIR "/libFinoraSystemsetup.so");
  EXPECT_THROW(platform::com::CreateObject("Test.other"), platform::ComError);
  platform::com::UnregisterClass("Test.other");
}

}  // namespace
