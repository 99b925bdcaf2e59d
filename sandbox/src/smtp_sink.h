#pragma once
#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sandbox {

struct SmtpSinkConfig {
  // JSON lines of every message received, appended; none when empty. May be the cloud
  // service's request log: each message is one write of one whole line.
  std::string log_path;
  // Receivers (letter case ignored) that the sink refuses with 550, for failure tests.
  std::set<std::string> refused_recipients;
  // A longer message is read to its end, dropped and refused with 552; the conversation
  // goes on.
  size_t max_message_bytes = 10 * 1024 * 1024;
  // A connection that sends nothing for this long is closed.
  int idle_timeout_ms = 30000;
};

struct SmtpMessage {
  std::string peer;       // the client's address and port
  std::string helo;       // the name given with EHLO or HELO
  std::string user;       // the name given with AUTH PLAIN; the password is never kept
  std::string mail_from;  // the envelope's sender
  std::vector<std::string> recipients;
  std::string data;  // the message as sent, dot-stuffing undone, lines ended by CR LF
};

// A mail server on 127.0.0.1 that accepts every mail (but for refused receivers), writes
// it to the log and keeps nothing of it, so that a long run holds no more than the mails
// under way. It speaks enough SMTP for a mail client: EHLO, HELO, AUTH PLAIN (any
// password), MAIL, RCPT, DATA, RSET, NOOP, QUIT. No TLS.
class SmtpSink {
 public:
  explicit SmtpSink(SmtpSinkConfig config);
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  // Port 0 takes a free port. False, with the reason in error, when it cannot listen or
  // the log cannot be opened.
  bool Start(int port, std::string* error);
  int Port() const { return m_port; }
  // The last Start failed because another program holds the port.
  bool PortInUse() const { return m_port_in_use; }
  // Stops listening, ends open connections and waits for their threads.
  void Stop();

 private:
  struct Connection {
    int fd = -1;
    std::string peer;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  class Session;

  void AcceptLoop();
  void Log(const SmtpMessage& message);

  SmtpSinkConfig m_config;
  int m_listen_fd = -1;
  int m_wake[2] = {-1, -1};
  int m_log_fd = -1;
  int m_port = 0;
  bool m_port_in_use = false;
  std::thread m_accept_thread;
  std::list<std::unique_ptr<Connection>> m_connections;  // owned by the accepting thread
};

}  // namespace sandbox
