// finora-cloud: a local stand-in for the cloud service, for the demo and the tests.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/os/site_settings.h"
#include "sandbox/src/cloud_server.h"
#include "sandbox/src/smtp_sink.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened throws, which main reports before
// exiting with 1.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A port asked for is held by another program.
constexpr int kExitPortInUse = 3;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"finora-cloud: a local cloud service with the REST API of the Finora module"};
  int http_port = 8787;
  int https_port = -1;
  std::string cert_path, key_path, cert_out, log_path;
  std::vector<std::string> denied, faults, smtp_refused;
  int smtp_port = -1;
  app.add_option("--port", http_port, "HTTP port on 127.0.0.1; 0 takes a free one, -1 none")->capture_default_str();
  app.add_option("--https-port", https_port, "HTTPS port on 127.0.0.1; 0 takes a free one (default: no HTTPS)");
  app.add_option("--cert", cert_path, "PEM certificate for HTTPS (default: a new self-signed one)");
  app.add_option("--key", key_path, "PEM private key of --cert");
  app.add_option("--cert-out", cert_out, "Write the HTTPS certificate (PEM) here, for the clients to trust");
  app.add_option("--smtp-port", smtp_port, "SMTP sink on 127.0.0.1 that logs each mail; 0 takes a free one (default: none)");
  app.add_option("--smtp-refuse", smtp_refused, "A receiver address that the SMTP sink refuses (repeatable)");
  app.add_option("--log", log_path, "Append every request as a JSON line to this file");
  app.add_option("--deny", denied, "An account number that may not be activated (repeatable)");
  app.add_option("--fault", faults,
                 "Fault switch 'PATH [status=N] [type=TYPE] [delay=MS] [body=TEXT]'; PATH * for all (repeatable)");
  app.footer(
      "Settings: FINORA_CLOUD_USER_TOKEN (the key of the request signature, empty by default),\n"
      "FINORA_CLOUD_DENIED_ACCOUNTS (comma-separated account numbers).\n"
      "Exit codes: 0 stopped by SIGINT or SIGTERM, 1 failed, 2 bad option, 3 a port is in use.");
  CLI11_PARSE(app, argc, argv);

  try {
    sandbox::CloudConfig config;
    config.user_token = platform::os::SiteSetting("FINORA_CLOUD_USER_TOKEN", "");
    config.log_path = log_path;
    std::string deny_setting = platform::os::SiteSetting("FINORA_CLOUD_DENIED_ACCOUNTS", "");
    // Commas become blanks, so "a,b c" splits into three words; accounts from the setting are
    // added to those from --deny.
    std::replace(deny_setting.begin(), deny_setting.end(), ',', ' ');
    std::istringstream deny_words(deny_setting);
    for (std::string word; deny_words >> word;) denied.push_back(word);
    // Only digits are kept, so "1234.56.78901" and "12345678901" deny the same account.
    for (const std::string& account : denied) {
      std::string digits;
      for (char c : account) {
        if (c >= '0' && c <= '9') digits += c;
      }
      config.denied_accounts.insert(digits);
    }
    // Every --fault is parsed before anything starts, and the first bad one ends the program with
    // exit code 2 and its message.
    for (const std::string& spec : faults) {
      std::string error;
      auto rule = sandbox::ParseFaultRule(spec, &error);
      if (!rule) {
        std::cerr << "finora-cloud: " << error << "\n";
        return 2;
      }
      config.faults.push_back(*rule);
    }
    sandbox::CertificatePair certificate;
    // When neither --cert nor --key is given, Start receives an empty pair.
    if (!cert_path.empty() || !key_path.empty()) {
      if (cert_path.empty() || key_path.empty()) {
        std::cerr << "finora-cloud: --cert and --key go together\n";
        return 2;
      }
      certificate.certificate_pem = ReadFile(cert_path);
      certificate.private_key_pem = ReadFile(key_path);
    }

    // The serving threads inherit a mask without these; the main thread waits for them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Blocked before the servers start any thread, so every thread created later inherits the mask
    // and only the sigwait below receives these signals.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    sandbox::CloudService service(config);
    sandbox::CloudServer server(service);
    std::string error;
    // PortInUse tells a taken port apart from other failures, giving exit code 3 instead of 1.
    if (!server.Start(http_port, https_port, certificate, &error)) {
      std::cerr << "finora-cloud: " << error << "\n";
      return server.PortInUse() ? kExitPortInUse : 1;
    }
    sandbox::SmtpSinkConfig smtp_config;
    // The SMTP sink appends to the same --log file as the HTTP server.
    smtp_config.log_path = log_path;
    smtp_config.refused_recipients.insert(smtp_refused.begin(), smtp_refused.end());
    sandbox::SmtpSink smtp(smtp_config);
    // A port of -1 leaves the sink unstarted, and the program runs without it.
    if (smtp_port >= 0 && !smtp.Start(smtp_port, &error)) {
      std::cerr << "finora-cloud: " << error << "\n";
      return smtp.PortInUse() ? kExitPortInUse : 1;
    }
    // Written only when HTTPS runs, and only after Start, taking the certificate from the server
    // rather than from --cert.
    if (!cert_out.empty() && server.HttpsPort() > 0) {
      std::ofstream out(cert_out, std::ios::binary | std::ios::trunc);
      out << server.Certificate().certificate_pem;
      // The stream's state covers both a file that could not be opened and a write that failed.
      if (!out.flush()) {
        std::cerr << "finora-cloud: cannot write " << cert_out << "\n";
        return 1;
      }
    }
    if (server.HttpPort() > 0) std::cout << "listening on http://127.0.0.1:" << server.HttpPort() << "\n";
    if (server.HttpsPort() > 0) std::cout << "listening on https://127.0.0.1:" << server.HttpsPort() << "\n";
    if (smtp.Port() > 0) std::cout << "listening on smtp://127.0.0.1:" << smtp.Port() << "\n";
    // Flushed at once so that a process reading the output learns the ports, including ones picked
    // with 0, before the wait.
    std::cout.flush();

    int signal_number = 0;
    // The main thread sleeps here until SIGINT or SIGTERM arrives.
    sigwait(&stop_signals, &signal_number);
    // A second Ctrl-C ends the program at once, should the stop itself take long.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Unblocked only after the default actions are restored, so any later signal ends the process.
    pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
    // The SMTP sink stops first, then the HTTP server; both stops sit inside the try, so an
    // exception thrown while stopping exits with 1.
    smtp.Stop();
    server.Stop();
  } catch (const std::exception& e) {
    // Any exception, such as an unreadable --cert file, prints one line and exits with 1.
    std::cerr << "finora-cloud: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
