/*
 * Tests the bridge a session hands out under "NetBridge". Its CreateInstance turns a path into an
 * assembly in the program's KorAssemblies folder, matched without regard to case and with "." and
 * doubled slashes ignored, then makes an object by its exact type name. CreateNamedParameter wraps
 * a name, a value and a type code, converting the value to text or to a boolean, and InvokeMethod
 * hands a list of such parameters, in order, to a method of an instance the bridge made. The last
 * test builds a bridge over its own type registry so that EchoType can show what arrives.
 */
#include "host/src/bridge/host_net_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/host_fixture.h"
#include "host/src/assemblies/host_assemblies.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/os/registry.h"

namespace {

namespace fs = std::filesystem;
using platform::ComError;
using platform::ObjectRef;
using platform::Value;

// A type that answers with its arguments, "name=value" in the order given.
class EchoType : public host::NetInstance {
 public:
  Value InvokeNamed(std::string_view method, const std::vector<Argument>& args) override {
    // The method name is matched exactly, which is why "echo" is refused at the end.
    if (method != "Echo") throw ComError(platform::kErrNoSuchMember, "no method");
    std::string text;
    // Joins the arguments in the order given, e.g. "b=x;a=False" for b then a.
    for (const Argument& arg : args)
      text += (text.empty() ? "" : ";") + arg.name + "=" + arg.value.ToText();
    return Value(text);
  }
};

class HostNetBridgeTest : public host_test::HostFixture {
 protected:
  std::string Program() const { return m_prefix + "/program"; }
  std::string MailAssembly() const { return Program() + "/KorAssemblies/Kor.Mailing.dll"; }

  ObjectRef Bridge() {
    const Value bridge = m_session->Get("NetBridge");
    EXPECT_TRUE(bridge.IsObject() && bridge.AsObject());
    return bridge.AsObject();
  }

  // CreateInstance late bound, as the wizard calls it; the error number, or 0 on success.
  int32_t CreateError(const std::string& path,
                      const std::string& type = "Kor.Mailing.MailService") {
    // Returns 0 for an object, -1 for any other answer, and otherwise the ComError number, so a
    // case table can compare a single int.
    try {
      const Value instance =
          Bridge()->Call("CreateInstance", {Value(path), Value(type), Value(Value::Array{})});
      return instance.IsObject() && instance.AsObject() ? 0 : -1;
    } catch (const ComError& e) {
      return e.Number();
    }
  }
};

TEST_F(HostNetBridgeTest, TheWizardsPathFromTheBitmapRegistryValueFindsTheMailAssembly) {
  const auto kor_16 = platform::os::ReadRegistryString(
      platform::os::HKEY_LOCAL_MACHINE, "software\\varndal\\kor32\\bitmaps", "kor_16");
  ASSERT_TRUE(kor_16);
  EXPECT_EQ(*kor_16, host::BitmapPath(m_session->config()));
  // The wizard's folder rule: the folder part, lower case, every "/res" removed.
  const std::string folder = platform::utf8::ReplaceAll(
      platform::utf8::ToLower(kor_16->substr(0, kor_16->rfind('/'))), "/res", "");
  for (const char* tail :
       {"/KorAssemblies/Kor.Mailing.dll", "\\\\KorAssemblies\\\\Kor.Mailing.dll"}) {
    SCOPED_TRACE(folder + tail);
    EXPECT_EQ(CreateError(folder + tail), 0);
  }
  EXPECT_TRUE(fs::is_regular_file(MailAssembly()));
}

// A prefix under a folder whose name has no Windows-1252 form.
class HostUnderPolishFolderTest : public HostNetBridgeTest {
 protected:
  // Set in the constructor, before the fixture's SetUp builds the host under this folder.
  HostUnderPolishFolderTest() { m_prefix_folder = "łukasz/finora"; }
};

TEST_F(HostUnderPolishFolderTest, ThePathKeepsItsLettersThroughTheRegistryToTheMailAssembly) {
  const auto kor_16 = platform::os::ReadRegistryString(
      platform::os::HKEY_LOCAL_MACHINE, "software\\varndal\\kor32\\bitmaps", "kor_16");
  ASSERT_TRUE(kor_16);
  // The non-ASCII letters must survive the registry unchanged.
  EXPECT_EQ(*kor_16, m_folder.Path() + "/łukasz/finora/program/res/kor_16.bmp");
  const std::string folder = platform::utf8::ReplaceAll(
      platform::utf8::ToLower(kor_16->substr(0, kor_16->rfind('/'))), "/res", "");
  EXPECT_EQ(CreateError(folder + "/KorAssemblies/Kor.Mailing.dll"), 0);
}

TEST_F(HostNetBridgeTest, AnAssemblyIsAFileOfTheProgramFolderFoundWithoutRegardToCase) {
  // An identical copy outside the program folder must still be refused.
  fs::create_directories(m_prefix + "/elsewhere");
  fs::copy_file(MailAssembly(), m_prefix + "/elsewhere/Kor.Mailing.dll");
  // A file that exists in the folder but is not registered for the host.
  std::ofstream(Program() + "/KorAssemblies/Unknown.dll") << "not one of the host's";
  const struct {
    std::string path;
    int32_t error;
  } cases[] = {
      {MailAssembly(), 0},
      {platform::utf8::ToUpper(MailAssembly()), 0},
      {Program() + "//korassemblies/./KOR.MAILING.DLL", 0},
      {Program() + "/KorAssemblies/Kor.Mailing.dll.bak", platform::kErrFileNotFound},
      {Program() + "/KorAssemblies", platform::kErrFileNotFound},
      {"\\\\KorAssemblies\\\\Kor.Mailing.dll", platform::kErrFileNotFound},  // no kor_16: no folder
      {"KorAssemblies/Kor.Mailing.dll", platform::kErrFileNotFound},
      {m_prefix + "/elsewhere/Kor.Mailing.dll", platform::kErrFileNotFound},
      {Program() + "/KorAssemblies/../../elsewhere/Kor.Mailing.dll", platform::kErrFileNotFound},
      {Program() + "/KorAssemblies/Unknown.dll", platform::kErrFileNotFound},
      {"", platform::kErrFileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case: paths that differ only by case, doubled slashes or "." resolve; a path that
    // leaves the program folder, is relative, is the folder itself, is empty or names an unknown
    // file does not.
    EXPECT_EQ(CreateError(c.path), c.error);
  }
  // Type names are exact.
  EXPECT_EQ(CreateError(MailAssembly(), "Kor.Mailing.Mailservice"),
            platform::kErrCannotCreateObject);
  EXPECT_EQ(CreateError(MailAssembly(), "MailService"), platform::kErrCannotCreateObject);
}

TEST_F(HostNetBridgeTest, AMissingAssemblyFailsTheCreation) {
  fs::remove(MailAssembly());
  try {
    Bridge()->Call("CreateInstance", {Value(MailAssembly()), Value("Kor.Mailing.MailService"),
                                      Value(Value::Array{})});
    FAIL() << "created without its assembly";
  } catch (const ComError& e) {
    // The error number and a description naming the assembly file.
    EXPECT_EQ(e.Number(), platform::kErrFileNotFound);
    EXPECT_NE(e.Description().find("Kor.Mailing.dll"), std::string::npos) << e.Description();
  }
}

TEST_F(HostNetBridgeTest, ConstructorArgumentsMustBeEmpty) {
  // The constructor argument array may be left out; when given, it must be empty.
  Value instance =
      Bridge()->Call("CreateInstance", {Value(MailAssembly()), Value("Kor.Mailing.MailService")});
  EXPECT_TRUE(instance.IsObject());
  EXPECT_THROW(
      Bridge()->Call("CreateInstance", {Value(MailAssembly()), Value("Kor.Mailing.MailService"),
                                        Value(Value::Array{Value(1)})}),
      ComError);
}

TEST_F(HostNetBridgeTest, NamedParametersTakeTheirVariantType) {
  const struct {
    const char* name;
    Value value;
    int32_t var_type;
    Value expected;  // empty: raises
  } cases[] = {
      {"text", Value("Hei"), 8, Value("Hei")},
      {"text from a number", Value(42), 8, Value("42")},
      {"text from a boolean", Value(true), 8, Value("True")},
      {"boolean", Value(false), 11, Value(false)},
      {"boolean from text", Value("True"), 11, Value(true)},
      {"boolean from a number", Value(-1), 11, Value(true)},
      {"boolean from other text", Value("maybe"), 11, Value()},
      {"an object", Value(ObjectRef(std::make_shared<EchoType>())), 8, Value()},
      {"another type code", Value(1), 3, Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const Value parameter =
          Bridge()->Call("CreateNamedParameter", {Value("p"), c.value, Value(c.var_type)});
      // A case whose expected value is empty should have thrown; getting here fails it.
      ASSERT_FALSE(c.expected.IsEmpty()) << "no error raised";
      EXPECT_EQ(parameter.AsObject()->Get("Name"), Value("p"));
      EXPECT_EQ(parameter.AsObject()->Get("Value"), c.expected);
      EXPECT_EQ(parameter.AsObject()->Get("VarType"), Value(c.var_type));
    } catch (const ComError& e) {
      EXPECT_TRUE(c.expected.IsEmpty()) << e.Description();
    }
  }
}

TEST_F(HostNetBridgeTest, InvokeHandsTheNamedArgumentsToTheMethodAndWrapsTheAnswer) {
  // A registry of its own holds only Echo.dll, so this bridge can create only the test type.
  host::NetTypeRegistry types;
  types.Register("Echo.dll", "Test.Echo",
                 [](const Value::Array&) { return std::make_shared<EchoType>(); });
  // The file on disk is named "echo.DLL" and the call below asks for "korassemblies/Echo.dll", so
  // the match ignores case for both folder and file.
  std::ofstream(Program() + "/KorAssemblies/echo.DLL") << "marker";
  auto bridge = std::make_shared<host::HostNetBridge>(Program(), types);
  const Value instance = bridge->Call(
      "CreateInstance", {Value(Program() + "/korassemblies/Echo.dll"), Value("Test.Echo")});
  auto parameter = [&](const char* name, Value value, int32_t type) {
    return bridge->Call("CreateNamedParameter", {Value(name), std::move(value), Value(type)});
  };

  const Value result = bridge->Call(
      "InvokeMethod",
      {instance, Value("Echo"),
       Value(Value::Array{parameter("b", Value("x"), 8), parameter("a", Value(false), 11)})});
  ASSERT_TRUE(result.IsObject());
  // The answer comes back wrapped in an object whose Value keeps the parameters' order.
  EXPECT_EQ(result.AsObject()->Get("Value"), Value("b=x;a=False"));

  // What the bridge refuses before the method runs.
  const struct {
    const char* name;
    Value instance;
    Value parameters;
  } refused[] = {
      {"a parameter given twice", instance,
       Value(Value::Array{parameter("a", Value("1"), 8), parameter("a", Value("2"), 8)})},
      {"a plain value among the parameters", instance, Value(Value::Array{Value("a=1")})},
      {"an instance the bridge did not make", Value(ObjectRef(m_session)), Value(Value::Array{})},
      {"no instance", Value(ObjectRef()), Value(Value::Array{})},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(bridge->Call("InvokeMethod", {c.instance, Value("Echo"), c.parameters}), ComError);
  }
  EXPECT_THROW(bridge->Call("InvokeMethod", {instance, Value("echo"), Value(Value::Array{})}),
               ComError);
}

}  // namespace
