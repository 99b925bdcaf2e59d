#include "sandbox/src/smtp_sink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/core/utf8.h"
#include "platform/crypto/base64.h"

namespace sandbox {

namespace {

// A longer command line gets 500 and ends the connection.
constexpr size_t kMaxCommandLine = 4096;

// The word must be followed by the end of the line, a blank or a colon, so "MAILX" matches nothing
// and "mail from:" matches MAIL.
bool StartsWithWord(const std::string& line, std::string_view word) {
  return line.size() >= word.size() &&
         platform::utf8::EqualsIgnoreCase(line.substr(0, word.size()), word) &&
         (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == ':');
}

// The address of "FROM:<addr> params" or "TO:<addr>"; nothing when the form is wrong.
std::optional<std::string> PathArgument(const std::string& line, std::string_view keyword) {
  // The keyword is found anywhere in the line with case ignored, and blanks after it are trimmed:
  // "MAIL FROM: <x> SIZE=9" gives "x", and "<>" gives an empty address.
  const size_t at = platform::utf8::FindIgnoreCase(line, keyword);
  if (at == std::string::npos) return std::nullopt;
  const std::string rest = platform::utf8::Trim(std::string_view(line).substr(at + keyword.size()));
  if (rest.empty() || rest.front() != '<') return std::nullopt;
  const size_t close = rest.find('>');
  if (close == std::string::npos) return std::nullopt;
  // Text after the first '>' is ignored.
  return rest.substr(1, close - 1);
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; the
    // SO_SNDTIMEO set on accepted sockets makes a stalled send fail as well.
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// One client's conversation, on its connection's thread.
class SmtpSink::Session {
 public:
  Session(SmtpSink& sink, int fd, int wake_fd, std::string peer)
      : m_sink(sink), m_fd(fd), m_wake_fd(wake_fd) {
    m_message.peer = std::move(peer);
  }

  void Run() {
    // If the greeting cannot be sent, the session ends at once.
    if (!Reply("220 finora-cloud SMTP sink ready")) return;
    std::string line;
    while (ReadLine(&line, kMaxCommandLine)) {
      if (!Command(line)) return;
    }
  }

 private:
  bool Reply(std::string_view text) { return WriteAll(m_fd, std::string(text) + "\r\n"); }

  // The next line without its line end; false at the end of the connection, when the sink
  // stops, after the idle time or for a line longer than limit. With whole given, a longer
  // line comes in pieces of more than limit bytes instead, *whole false for all but its end.
  bool ReadLine(std::string* line, size_t limit, bool* whole = nullptr) {
    // m_buffer keeps bytes read past the current line, so pipelined commands are answered in
    // order.
    if (whole) *whole = true;
    for (;;) {
      const size_t end = m_buffer.find('\n');
      if (end != std::string::npos) {
        *line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        // Both CRLF and a bare LF end a line.
        if (!line->empty() && line->back() == '\r') line->pop_back();
        return true;
      }
      // The limit applies only while no line end is buffered, and the buffer can grow by one read
      // past it before this check sees it.
      if (m_buffer.size() > limit) {
        if (!whole) {
          Reply("500 5.5.2 Line too long");
          return false;
        }
        *whole = false;
        // The whole buffer becomes the piece, which therefore holds more than limit bytes.
        line->swap(m_buffer);
        m_buffer.clear();
        return true;
      }
      pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake_fd, POLLIN, 0}};
      const int ready = ::poll(fds, 2, m_sink.m_config.idle_timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      // A timeout, a poll error or a readable wake pipe ends the session.
      if (ready <= 0 || (fds[1].revents & POLLIN)) return false;
      char chunk[8192];
      const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      m_buffer.append(chunk, static_cast<size_t>(n));
    }
  }

  // helo, user and peer survive a reset; only the transaction is cleared.
  void ResetTransaction() {
    m_message.mail_from.clear();
    m_message.recipients.clear();
    // Gives the room of a large message back, not just its text.
    std::string().swap(m_message.data);
    m_has_sender = false;
  }

  // False when the connection is to end.
  bool Command(const std::string& line) {
    if (StartsWithWord(line, "EHLO") || StartsWithWord(line, "HELO")) {
      // Everything after the four letters, trimmed, is kept as the greeting name.
      m_message.helo = platform::utf8::Trim(std::string_view(line).substr(4));
      ResetTransaction();
      if (StartsWithWord(line, "HELO")) return Reply("250 finora-cloud");
      // One write carries all four lines; the hyphens mark continuation, and SIZE advertises
      // max_message_bytes.
      return Reply("250-finora-cloud\r\n250-8BITMIME\r\n250-SIZE " +
                   std::to_string(m_sink.m_config.max_message_bytes) + "\r\n250 AUTH PLAIN");
    }
    if (StartsWithWord(line, "AUTH"))
      return Auth(platform::utf8::Trim(std::string_view(line).substr(4)));
    if (StartsWithWord(line, "MAIL")) {
      const auto from = PathArgument(line, "FROM:");
      if (!from) return Reply("501 5.5.4 Syntax: MAIL FROM:<address>");
      // A new MAIL drops the recipients of any unfinished transaction.
      ResetTransaction();
      m_message.mail_from = *from;
      m_has_sender = true;
      return Reply("250 2.1.0 Ok");
    }
    if (StartsWithWord(line, "RCPT")) {
      if (!m_has_sender) return Reply("503 5.5.1 Need MAIL command");
      const auto to = PathArgument(line, "TO:");
      // An empty path passes for MAIL but is refused here.
      if (!to || to->empty()) return Reply("501 5.5.4 Syntax: RCPT TO:<address>");
      // A refused recipient gets 550, and the transaction stays open for other recipients.
      for (const std::string& refused : m_sink.m_config.refused_recipients) {
        if (platform::utf8::EqualsIgnoreCase(refused, *to))
          return Reply("550 5.1.1 <" + *to + ">: Recipient refused");
      }
      m_message.recipients.push_back(*to);
      return Reply("250 2.1.5 Ok");
    }
    if (StartsWithWord(line, "DATA")) {
      if (m_message.recipients.empty()) return Reply("503 5.5.1 Need RCPT command");
      return Data();
    }
    if (StartsWithWord(line, "RSET")) {
      ResetTransaction();
      return Reply("250 2.0.0 Ok");
    }
    if (StartsWithWord(line, "NOOP")) return Reply("250 2.0.0 Ok");
    // The reply's result is ignored, since the connection ends either way.
    if (StartsWithWord(line, "QUIT")) {
      Reply("221 2.0.0 Bye");
      return false;
    }
    return Reply("502 5.5.2 Command not implemented");
  }

  // Takes the response from the AUTH line or, after a 334 prompt, from the next line. The decoded
  // text must hold two NUL bytes; the part between them is recorded as the user, and the rest is
  // neither checked nor kept. Example: "\0u\0p" records "u".
  bool Auth(const std::string& argument) {
    const size_t blank = argument.find(' ');
    const std::string mechanism = argument.substr(0, blank);
    if (!platform::utf8::EqualsIgnoreCase(mechanism, "PLAIN"))
      return Reply("504 5.5.4 Unrecognized authentication type");
    std::string response = blank == std::string::npos
                               ? std::string()
                               : platform::utf8::Trim(argument.substr(blank + 1));
    if (response.empty()) {
      if (!Reply("334 ") || !ReadLine(&response, kMaxCommandLine)) return false;
    }
    const auto decoded = platform::crypto::Base64Decode(response);
    const size_t first = decoded ? decoded->find('\0') : std::string::npos;
    const size_t second =
        first == std::string::npos ? std::string::npos : decoded->find('\0', first + 1);
    // Bad Base64 and fewer than two NULs get the same 501.
    if (second == std::string::npos) return Reply("501 5.5.2 Cannot decode the response");
    m_message.user = decoded->substr(first + 1, second - first - 1);
    return Reply("235 2.7.0 Authentication successful");
  }

  // Reads the message to the lone dot. Once it is longer than the limit, the rest is read
  // and dropped as it comes, a line without an end included, so that the client hears 552
  // and may go on.
  bool Data() {
    if (!Reply("354 End data with <CR><LF>.<CR><LF>")) return false;
    const size_t limit = m_sink.m_config.max_message_bytes;
    bool too_big = false;
    bool in_line = false;  // the last piece read ended inside a line
    std::string line;
    for (;;) {
      // Each piece is read with the message limit, so one endless line cannot grow the buffer
      // without bound.
      bool whole = true;
      if (!ReadLine(&line, limit, &whole)) return false;
      const bool line_start = !in_line;
      in_line = !whole;
      // Data ends only on a whole line that starts at a line boundary and is exactly "."; the tail
      // of an over-long line never ends it.
      if (line_start && whole && line == ".") break;
      if (too_big) continue;
      // A piece means a line went over the limit, so the message is dropped and its memory
      // released.
      if (!whole) {
        too_big = true;
        std::string().swap(m_message.data);
        continue;
      }
      // One leading dot is removed, undoing dot-stuffing: "..x" becomes ".x".
      if (!line.empty() && line.front() == '.') line.erase(0, 1);
      m_message.data += line + "\r\n";
      // Lines are stored with CRLF whatever ended them, and the size is checked after each line.
      if (m_message.data.size() > limit) {
        too_big = true;
        std::string().swap(m_message.data);
      }
    }
    std::string().swap(line);
    if (too_big) {
      ResetTransaction();
      return Reply("552 5.3.4 Message too big");
    }
    // Only a complete message within the limit is logged.
    m_sink.Log(m_message);
    ResetTransaction();
    return Reply("250 2.0.0 Ok: queued");
  }

  SmtpSink& m_sink;
  int m_fd;
  int m_wake_fd;
  // Bytes received but not yet returned as a line.
  std::string m_buffer;
  SmtpMessage m_message;
  // Set by MAIL, cleared by every reset; RCPT requires it.
  bool m_has_sender = false;
};

SmtpSink::SmtpSink(SmtpSinkConfig config) : m_config(std::move(config)) {}

SmtpSink::~SmtpSink() {
  Stop();
}

// Every failure goes through Stop, which closes whatever was already opened.
bool SmtpSink::Start(int port, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    Stop();
    return false;
  };
  // Port 0 lets the system choose; the chosen port is read back with getsockname.
  if (port < 0 || port > 65535) return fail("no such port: " + std::to_string(port));
  if (!m_config.log_path.empty()) {
    // Mails hold addresses and text that are no one else's business.
    m_log_fd = ::open(m_config.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (m_log_fd < 0) return fail("cannot open the log " + m_config.log_path);
  }
  if (::pipe2(m_wake, O_CLOEXEC) != 0) return fail("cannot make a pipe");
  m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen_fd < 0) return fail("cannot make a socket");
  // SO_REUSEADDR lets a restart bind a port whose earlier connections linger.
  const int yes = 1;
  ::setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Only loopback clients can connect.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listen_fd, 16) != 0) {
    // Kept so the caller can tell a busy port from other failures.
    m_port_in_use = errno == EADDRINUSE;
    if (m_port_in_use)
      return fail("port " + std::to_string(port) +
                  " on 127.0.0.1 is in use (another finora-cloud?); choose another with --smtp-port");
    return fail("cannot listen on 127.0.0.1 port " + std::to_string(port));
  }
  socklen_t length = sizeof address;
  ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  m_accept_thread = std::thread([this] { AcceptLoop(); });
  return true;
}

void SmtpSink::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{m_listen_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A byte in the wake pipe ends the loop; it is never read, so the pipe stays readable for
    // every session as well.
    if (fds[1].revents & POLLIN) break;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd =
        ::accept4(m_listen_fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    // A failed accept is skipped. Otherwise the send timeout comes from idle_timeout_ms: 30500 ms
    // becomes 30 s and 500000 µs.
    if (fd < 0) continue;
    // A client that stops reading cannot hold a conversation's thread for ever.
    const timeval send_limit{m_config.idle_timeout_ms / 1000,
                             (m_config.idle_timeout_ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
    // Finished conversations give back their threads.
    for (auto it = m_connections.begin(); it != m_connections.end();) {
      // Finished sessions are joined only here, when a new connection arrives, or at the end of
      // the loop.
      if ((*it)->done) {
        (*it)->thread.join();
        it = m_connections.erase(it);
      } else {
        ++it;
      }
    }
    char host[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->peer = std::string(host) + ":" + std::to_string(ntohs(peer.sin_port));
    // The raw pointer stays valid while the thread runs, because a Connection is erased only after
    // its thread is joined.
    Connection* raw = connection.get();
    raw->thread = std::thread([this, raw] {
      Session(*this, raw->fd, m_wake[0], raw->peer).Run();
      ::close(raw->fd);
      // done is set after the socket is closed, so a reaped connection has already released its
      // descriptor.
      raw->done = true;
    });
    m_connections.push_back(std::move(connection));
  }
  // Sessions poll the same wake pipe, so these joins return once their current poll wakes.
  for (auto& connection : m_connections) connection->thread.join();
  m_connections.clear();
}

// A second call finds the write end at -1 and the thread not joinable, and closes nothing twice.
void SmtpSink::Stop() {
  if (m_wake[1] >= 0) {
    const char byte = 's';
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
  }
  if (m_accept_thread.joinable()) m_accept_thread.join();
  for (int* fd : {&m_listen_fd, &m_wake[0], &m_wake[1], &m_log_fd}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// The time is the system clock in seconds; one write with O_APPEND puts the whole line at the
// file's current end.
void SmtpSink::Log(const SmtpMessage& message) {
  if (m_log_fd < 0) return;
  // ordered_json keeps the fields in this order in the line.
  const nlohmann::ordered_json entry = {
      {"time", static_cast<int64_t>(std::time(nullptr))},
      {"scheme", "smtp"},
      {"peer", message.peer},
      {"helo", message.helo},
      {"user", message.user},
      {"mail_from", message.mail_from},
      {"rcpt_to", message.recipients},
      {"data", message.data},
  };
  const std::string line =
      entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  [[maybe_unused]] const ssize_t n = ::write(m_log_fd, line.data(), line.size());
}

}  // namespace sandbox
