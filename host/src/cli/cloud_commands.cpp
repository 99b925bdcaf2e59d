// The cloud commands: one signed call through kss, and a reply turned into a table.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "cloud/cloud_settings.h"
#include "cloud/json_helper.h"
#include "cloud/kss.h"
#include "host/src/cli/options.h"
#include "platform/os/file_system.h"
#include "platform/os/site_settings.h"
#include "platform/table/record_table.h"

namespace host::cli {

namespace {

// Options of api. root picks the public or the nets address; a non-empty out writes the reply's
// bytes to that file instead of printing the text.
struct ApiArgs {
  std::string root = "public";
  std::string method;
  std::string path;
  std::string body;
  std::string domain;
  std::string user;
  std::string out;
};

// Settings are read through FINORA_PREFIX; a prefix given on the command line counts too.
void UsePrefix(const Options& options) {
  // Sets the variable for this process before CloudSettings::Load runs. An empty prefix leaves
  // whatever the environment already holds.
  if (!options.prefix.empty()) setenv("FINORA_PREFIX", options.prefix.c_str(), 1);
}

int Api(const Options& options, const ApiArgs& args) {
  UsePrefix(options);
  const cloud::CloudSettings settings = cloud::CloudSettings::Load();
  cloud::kss client;
  // Any root except nets means the public API; the option check admits only these two.
  client.ApiRootUrl(args.root == "nets" ? settings.NetsApiUrl() : settings.PublicApiUrl());
  client.UserToken(platform::os::SiteSetting("FINORA_CLOUD_USER_TOKEN", ""));
  client.ClientName(args.domain);
  client.userName(args.user);
  const bool ok = client.ApiCall(args.path, args.body, args.method);
  // A status is printed whenever it is non-zero, even when the call failed.
  if (client.LastStatus() != 0) std::cout << client.LastStatus() << " " << client.LastStatusText() << "\n";
  if (!ok) {
    // With no error text from the client, the failure lies in the reply's format.
    if (!client.m_error.empty()) std::cerr << client.m_error << "\n";
    else std::cerr << "The reply is neither JSON, PDF nor well-formed XML\n";
    return 1;
  }
  if (!args.out.empty()) {
    // The binary reply is taken whole, so a PDF passes through byte for byte.
    const std::vector<uint8_t> bytes = client.LastServiceResponseBinary();
    // Written whole beside the name and renamed over it, never through a link there.
    if (const int error = platform::os::WriteFileWhole(
            args.out,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        error != 0) {
      std::cerr << "Cannot write " << args.out << ": " << std::strerror(error) << "\n";
      return 1;
    }
    std::cout << bytes.size() << " bytes written to " << args.out << "\n";
  } else {
    std::cout << client.LastServiceResponse() << "\n";
  }
  return 0;
}

int JsonTable(const std::string& file, bool whole) {
  std::ostringstream text;
  // An empty name and "-" both mean standard input. The whole input is read before any conversion.
  if (file.empty() || file == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "Cannot read " << file << "\n";
      return 1;
    }
    text << in.rdbuf();
  }
  cloud::JSonHelper helper;
  // By default the reply's success member is checked; --whole passes false so the whole reply is
  // converted. A null table means failure, and its reason is in m_error.
  const platform::RecordTableRef table = helper.JsonToTable(text.str(), !whole);
  if (!table) {
    std::cerr << helper.m_error << "\n";
    return 1;
  }
  // Rows and columns count from 1; each cell goes through EscapedCell before the cells are joined
  // with tabs.
  for (int32_t row = 1; row <= table->RowCount(); ++row) {
    std::string line;
    for (int32_t column = 1; column <= table->ColumnCount(); ++column) {
      if (column > 1) line += '\t';
      line += platform::EscapedCell(table->TextArray(column, row));
    }
    std::cout << line << "\n";
  }
  return 0;
}

}  // namespace

void AddCloudCommands(CLI::App& app, Options& options) {
  auto api_args = std::make_shared<ApiArgs>();
  auto* api = app.add_subcommand(
      "api",
      "One signed call to the cloud service (FINORA_CLOUD_URL) through kss; prints the status and the reply.\n"
      "The signature key is the setting FINORA_CLOUD_USER_TOKEN (empty by default).");
  api->add_option("--root", api_args->root, "API root: public (/api/public/) or nets (/api/nets/)")
      ->check(CLI::IsMember({"public", "nets"}))
      ->capture_default_str();
  api->add_option("--domain", api_args->domain, "Client name, sent in API-DOMAIN");
  api->add_option("--api-user", api_args->user, "User name, sent in API-USER");
  api->add_option("--out", api_args->out, "Write the reply's bytes to this file (for a PDF)");
  api->add_option("METHOD", api_args->method, "GET, POST, PUT or DELETE")->required();
  api->add_option("PATH", api_args->path, "Path under the API root, such as ocr/agreementtext/ocr")->required();
  api->add_option("BODY", api_args->body, "Request body");
  // Exceptions are caught here rather than in Guarded, printed, and turned into exit code 1.
  api->callback([&options, api_args] {
    try {
      options.exit_code = Api(options, *api_args);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      options.exit_code = 1;
    }
  });

  // FILE defaults to "-", so leaving it out reads standard input. Both values are shared with the
  // callback that reads them after parsing.
  auto file = std::make_shared<std::string>("-");
  auto whole = std::make_shared<bool>(false);
  auto* json_table = app.add_subcommand(
      "json-table", "Print what JsonToTable makes of a reply: one row a line, cells separated by tabs");
  json_table->add_option("FILE", *file, "JSON file, or - for standard input")->capture_default_str();
  json_table->add_flag("--whole", *whole, "Convert the whole reply, without looking at its \"success\" member");
  json_table->callback([&options, file, whole] {
    try {
      options.exit_code = JsonTable(*file, *whole);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      options.exit_code = 1;
    }
  });
}

}  // namespace host::cli
