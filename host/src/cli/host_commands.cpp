#include <CLI/CLI.hpp>

#include "host/src/cli/options.h"

namespace host::cli {

void AddHostCommands(CLI::App& /*app*/, Options& /*options*/) {}

}  // namespace host::cli
