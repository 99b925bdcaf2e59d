// The host's components that the module's forms create by ProgID, reached late-bound as
// the forms reach them.
#include "host/src/components/form_components.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "host/src/components/general_library.h"
#include "host/src/components/icon_manager.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/core/currency.h"
#include "platform/os/registry.h"
#include "platform/os/scratch_folder.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted_desktop.h"
#include "platform/ui/user_error_text.h"

namespace {

using platform::ComError;
using platform::ObjectRef;
using platform::Value;
using platform::com::CreateObject;

// Unlike the key-file tests, this fixture is not parameterized: every test runs on the single
// session of HostFixture.
class FormComponentsTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // Registration follows the base SetUp, which provides m_session.
    host::RegisterAllHostComponents(m_session);
  }
  void TearDown() override {
    // The ProgIDs are unregistered so every test starts from a clean registry of classes.
    for (const std::string& progid : host::AllHostComponentProgIds())
      platform::com::UnregisterClass(progid);
  }
  // A component as the forms make it: created by ProgID and given the session.
  ObjectRef Component(const char* progid) {
    // CreateObject alone gives a component without a session. GetOrgNo on such a component fails
    // with kErrObjectNotSet.
    ObjectRef component = CreateObject(progid);
    component->Put("us", Value(ObjectRef(m_session)));
    return component;
  }
  // Each call creates a new library component and returns its Log object.
  ObjectRef Log() { return Component("kf_korLibraryLib.kf_korLibrary")->Get("Log").AsObject(); }
  // The text of the log file that HostLogFile derives from the fixture's prefix.
  std::string LogText() { return finora_test::ReadFile(host::HostLogFile(m_prefix)); }

  // m_desktop is declared before m_scope, so it exists when m_scope installs it. The scripted
  // desktop then collects every message box for the fixture's lifetime.
  std::shared_ptr<platform::ui::ScriptedDesktop> m_desktop =
      std::make_shared<platform::ui::ScriptedDesktop>();
  platform::ui::ScopedDesktop m_scope{m_desktop};
};

TEST_F(FormComponentsTest, EveryProgIdMakesAComponent) {
  for (const std::string& progid : host::AllHostComponentProgIds()) {
    SCOPED_TRACE(progid);
    // Each ProgID must create a component even without a session being set.
    EXPECT_TRUE(CreateObject(progid));
  }
}

TEST_F(FormComponentsTest, DocumentHandlerReadsTheCompanysOrganisationNumber) {
  // The session's company gives this organisation number.
  EXPECT_EQ(Component("kf_kdsdochandlerlib.kf_kdsdochandler")->Call("GetOrgNo").ToText(),
            "987654325");
  ObjectRef without_session = CreateObject("kf_kdsdochandlerlib.kf_kdsdochandler");
  try {
    without_session->Call("GetOrgNo");
    ADD_FAILURE() << "no error without a session";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), platform::kErrObjectNotSet);
  }
}

TEST_F(FormComponentsTest, UserAdministrationGivesTheUsersProperties) {
  // GetProperty throws until Init has run.
  ObjectRef users = Component("kf_UserAdmLib.kf_useradm");
  EXPECT_THROW(users->Call("GetProperty", {Value("user"), Value("fullname"), Value(1)}), ComError)
      << "before Init";
  users->Call("Init");
  // The wizard passes the id as it reads it from the session: a currency value.
  const Value user = Value(platform::Currency::FromInt(1));
  // An unknown id (99), a fractional id (1.5) or a text id all give an empty string rather than an
  // error.
  const struct {
    Value group, name, id;
    const char* expected;
  } cases[] = {{Value("user"), Value("fullname"), user, "Kari Nordmann"},
               {Value("user"), Value("email"), user, "kari.nordmann@demo.example"},
               {Value("USER"), Value("Phone"), Value(1), "22334455"},
               {Value("user"), Value("username"), Value(1.0), "demo"},
               {Value("user"), Value("fullname"), Value(99), ""},
               {Value("user"), Value("fullname"), Value(1.5), ""},
               {Value("user"), Value("fullname"), Value("1 or 1=1"), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.ToText() + " of " + c.id.ToText());
    EXPECT_EQ(users->Call("GetProperty", {c.group, c.name, c.id}).ToText(), c.expected);
  }
  // An unknown group throws, and so does a property such as password that is not offered.
  EXPECT_THROW(users->Call("GetProperty", {Value("firma"), Value("fullname"), user}), ComError);
  EXPECT_THROW(users->Call("GetProperty", {Value("user"), Value("password"), user}), ComError);
}

TEST_F(FormComponentsTest, IconManagerGivesLoadedWindowsKnownIcons) {
  platform::ui::Form form("frmTest");
  ObjectRef icons = CreateObject("kIconManagerlib.kIconManager");
  // The hwnd comes from a loaded form, and IconOf reads back the icon name that was set for it.
  icons->Call("SetIcon", {Value(form.hwnd()), Value("KOR")});
  EXPECT_EQ(host::IconManager::IconOf(form.hwnd()), "KOR");
  EXPECT_THROW(icons->Call("SetIcon", {Value(form.hwnd()), Value("NOSUCH")}), ComError);
  // The handle is kept before Unload so the same number can be tried after the window is gone.
  const int32_t hwnd = form.hwnd();
  form.Unload();
  // Once the form is unloaded, its old handle is refused.
  EXPECT_THROW(icons->Call("SetIcon", {Value(hwnd), Value("KOR")}), ComError);
}

TEST_F(FormComponentsTest, ReportGoesToTheLogAndToTheUserOnlyWhenAskedToShow) {
  // The final false means this report only goes to the log, so no message box may appear.
  Log()->Call("KorReportAllErrors", {Value("frmNebEdi - Form_Load"),
                                     Value("Feil i\r\nto linjer\t!"), Value(91), Value(false)});
  EXPECT_TRUE(m_desktop->MessageBoxes().empty());
  Log()->Call("KorReportAllErrors",
              {Value("Createaboutpage"), Value("Ingen tekst"), Value(0), Value(true)});

  const std::string log = LogText();
  // Each log line has tab-separated fields: place, number and cause. Carriage returns, line feeds
  // and tabs in the cause are written as backslash escapes, so one report stays one line.
  EXPECT_NE(log.find("\tfrmNebEdi - Form_Load\t91\tFeil i\\r\\nto linjer\\t!\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("\tCreateaboutpage\t0\tIngen tekst\n"), std::string::npos) << log;
  // Two reports give exactly two lines.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  ASSERT_EQ(m_desktop->MessageBoxes().size(), 1U);
  const auto& box = m_desktop->MessageBoxes()[0];
  EXPECT_EQ(box.Icon(), platform::ui::vbCritical);
  EXPECT_EQ(box.title, "Feil");
  // The user reads a Norwegian sentence that says what to do; the rest is in the log.
  EXPECT_EQ(box.text, platform::ui::UserErrorText("Ingen tekst"));
  EXPECT_EQ(box.text.find("Createaboutpage"), std::string::npos);
}

// A load that fails the same way for three fields tells the user once; every report is in
// the log.
TEST_F(FormComponentsTest, ACauseIsToldOnceAndEveryReportLogged) {
  // All three reports share a cause and all ask to show it.
  for (const char* field : {"key_private_pwd", "agreement_pwd", "agreement_pwd_repeat"}) {
    Log()->Call("KorReportAllErrors",
                {Value(std::string("frmNebEdi - ") + field),
                 Value("The encrypted text cannot be decrypted: it was altered"), Value(0),
                 Value(true)});
  }
  const std::string log = LogText();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  ASSERT_EQ(m_desktop->MessageBoxes().size(), 1U);
  // The expected text is built from the part of the cause before its colon, so the detail "it was
  // altered" is left out of the box.
  EXPECT_EQ(m_desktop->MessageBoxes()[0].text,
            platform::ui::UserErrorText("The encrypted text cannot be decrypted"));
}

TEST_F(FormComponentsTest, RegistryReaderReadsTheHivesOrGivesTheDefault) {
  using namespace platform::os;
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "software\\varndal\\kor32\\bitmaps", &key),
            ERROR_SUCCESS);
  const std::string path = "C:\\Kor32\\Res\\kor_16.bmp";
  // The size passed includes the terminating NUL of the string.
  ASSERT_EQ(RegSetValueExA(key, "kor_16", 0, REG_SZ, reinterpret_cast<const uint8_t*>(path.c_str()),
                           static_cast<uint32_t>(path.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);

  // The registry reader is the library component's RegEdit property.
  ObjectRef reader = Component("kf_korLibraryLib.kf_korLibrary")->Get("RegEdit").AsObject();
  // The root can be a full name, a lower-case abbreviation or the numeric handle. Key and value
  // names match regardless of case. A missing value, or a key missing under another hive, gives
  // the default "ingen".
  const struct {
    Value root;
    const char* key;
    const char* value;
    const char* expected;
  } cases[] = {
      {Value("HKEY_LOCAL_MACHINE"), "software\\varndal\\kor32\\bitmaps", "kor_16",
       "C:\\Kor32\\Res\\kor_16.bmp"},
      {Value("hklm"), "Software\\Varndal\\Kor32\\Bitmaps", "KOR_16", "C:\\Kor32\\Res\\kor_16.bmp"},
      {Value(static_cast<int32_t>(HKEY_LOCAL_MACHINE)), "software\\varndal\\kor32\\bitmaps",
       "kor_16", "C:\\Kor32\\Res\\kor_16.bmp"},
      {Value("HKEY_LOCAL_MACHINE"), "software\\varndal\\kor32\\bitmaps", "kor_32", "ingen"},
      {Value("HKEY_CURRENT_USER"), "software\\varndal\\kor32\\bitmaps", "kor_16", "ingen"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root.ToText() + "\\" + c.key + " " + c.value);
    EXPECT_EQ(
        reader->Call("GetRegistryString", {c.root, Value(c.key), Value(c.value), Value("ingen")})
            .ToText(),
        c.expected);
  }
  // An unknown root name throws instead of returning the default.
  EXPECT_THROW(reader->Call("GetRegistryString",
                            {Value("HKEY_NOWHERE"), Value("software"), Value("x"), Value("")}),
               ComError);
}

}  // namespace
