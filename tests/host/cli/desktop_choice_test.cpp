#include "host/src/cli/desktop_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace host::cli {
namespace {

struct Case {
  const char* what;
  DesktopRequest request;
  std::map<std::string, std::string> env;
  DesktopKind expected;
};

TEST(HostCliDesktopChoice, FlagsDecideThenTheScriptThenTheDisplay) {
  const Case cases[] = {
      {"no display, no flags", {}, {}, DesktopKind::kScripted},
      {"X display", {}, {{"DISPLAY", ":0"}}, DesktopKind::kScreen},
      {"Wayland display", {}, {{"WAYLAND_DISPLAY", "wayland-0"}}, DesktopKind::kScreen},
      {"empty DISPLAY is none", {}, {{"DISPLAY", ""}}, DesktopKind::kScripted},
      {"a script keeps the transcript",
       {.has_script = true},
       {{"DISPLAY", ":0"}},
       DesktopKind::kScripted},
      {"--gui without a display", {.gui = true}, {}, DesktopKind::kScreen},
      {"--gui with a script", {.gui = true, .has_script = true}, {}, DesktopKind::kScreen},
      {"--no-gui with a display", {.no_gui = true}, {{"DISPLAY", ":0"}}, DesktopKind::kScripted},
  };
  for (const Case& c : cases) {
    const auto env = [&c](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(ChooseDesktop(c.request, env), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace host::cli
