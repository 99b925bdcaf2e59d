/*
 * Drives the SMTP sink over a real loopback socket. Each test starts a sink on a free port with
 * its request log in a scratch folder, speaks raw SMTP through Client, and checks the reply codes
 * and the JSON lines the sink appended. The tests cover command order and errors and AUTH PLAIN.
 * They also cover how DATA is undone before logging (dot-stuffing, bare LF), the size limit with
 * recovery on the same connection, memory left after large mails, the log's permissions, and what
 * Stop and a busy port do.
 */
#include "sandbox/src/smtp_sink.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang signals AddressSanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__. Both
// are checked so that either compiler picks the sanitizer's counter.
#define FINORA_HAS_ASAN 1
#endif
#endif
#ifndef FINORA_HAS_ASAN
#define FINORA_HAS_ASAN 0
#endif
#if defined(__SANITIZE_ADDRESS__) || FINORA_HAS_ASAN
// The sanitizer's own count, as its allocator replaces malloc's (GCC ships no header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "platform/crypto/base64.h"
#include "platform/os/scratch_folder.h"

namespace sandbox {
namespace {

// A raw SMTP client: sends lines and reads whole replies, every wait bounded.
class Client {
 public:
  // A failed connect leaves m_fd at -1, so Connected() is false and the destructor closes nothing.
  explicit Client(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~Client() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool Connected() const { return m_fd >= 0; }

  void Send(const std::string& text) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE. The
    // byte count is ignored, so short sends are not retried.
    [[maybe_unused]] const ssize_t n = ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL);
  }

  // The next reply, its lines joined by "\n"; "" when the connection ended or nothing came.
  std::string Reply() {
    std::string reply;
    for (;;) {
      const size_t end = m_buffer.find("\r\n");
      if (end != std::string::npos) {
        const std::string line = m_buffer.substr(0, end);
        // Bytes after this line stay buffered for the next call, so a reply that arrives together
        // with the following one is not lost.
        m_buffer.erase(0, end + 2);
        reply += (reply.empty() ? "" : "\n") + line;
        // A line with '-' after the three-digit code, as in "250-SIZE", announces more lines. Any
        // other line, including one shorter than four characters, ends the reply.
        if (line.size() < 4 || line[3] != '-') return reply;
        continue;
      }
      pollfd pfd{m_fd, POLLIN, 0};
      // Each wait is capped at 5 seconds; on timeout the lines gathered so far are returned,
      // possibly none.
      if (::poll(&pfd, 1, 5000) <= 0) return reply;
      char chunk[4096];
      const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
      // recv returns 0 when the sink closes the connection and a negative value on error; both end
      // the reply.
      if (n <= 0) return reply;
      m_buffer.append(chunk, static_cast<size_t>(n));
    }
  }

  std::string Say(const std::string& line) {
    Send(line + "\r\n");
    return Reply();
  }

 private:
  int m_fd = -1;
  std::string m_buffer;
};

// Bytes the process has allocated and not freed.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || FINORA_HAS_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  // In glibc's mallinfo2, uordblks counts bytes in use in the heap arenas and hblkhd counts bytes
  // in mmap'd blocks, where large buffers such as megabyte mails go. Both are summed for that
  // reason.
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// An empty reply yields "", which never equals an expected code.
std::string Code(const std::string& reply) {
  return reply.substr(0, 3);
}

struct Step {
  std::string send;  // sent with CR LF after it
  std::string code;  // the reply code expected
};

struct Dialogue {
  const char* name;
  std::vector<Step> steps;
  size_t logged;  // messages logged afterwards
};

class SmtpSinkTest : public ::testing::Test {
 protected:
  // Port 0 lets the sink pick a free port, which is read back through Port(). The refused
  // recipient is listed in mixed case so that tests can show matching ignores case; the default
  // limit is 10 MiB.
  void StartSink(size_t max_bytes = 10 * 1024 * 1024) {
    SmtpSinkConfig config;
    config.log_path = m_folder / "requests.jsonl";
    config.refused_recipients = {"Refused@Nets.Example"};
    config.max_message_bytes = max_bytes;
    m_sink = std::make_unique<SmtpSink>(config);
    std::string error;
    ASSERT_TRUE(m_sink->Start(0, &error)) << error;
    ASSERT_GT(m_sink->Port(), 0);
  }

  std::vector<nlohmann::json> LogLines() {
    std::vector<nlohmann::json> lines;
    std::ifstream in(m_folder / "requests.jsonl");
    // The log holds one JSON object per line. A missing file gives an empty vector, and a
    // malformed line makes parse throw.
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  finora_test::ScratchFolder m_folder;
  std::unique_ptr<SmtpSink> m_sink;
};

TEST_F(SmtpSinkTest, ConversationsAnswerAsAMailServerDoes) {
  // Say appends CR LF, so a step ending in "\r\n." sends the lone dot line that ends DATA. The
  // AUTH PLAIN credential is NUL, user, NUL, password; its length of 14 is given because the
  // string would otherwise stop at the first NUL.
  const Dialogue dialogues[] = {
      {"a mail",
       {{"EHLO client", "250"},
        {"MAIL FROM:<a@x.no> SIZE=20", "250"},
        {"RCPT TO:<b@y.no>", "250"},
        {"DATA", "354"},
        {"Subject: s\r\n\r\nbody\r\n.", "250"},
        {"QUIT", "221"}},
       1},
      {"a refused receiver, letter case ignored",
       {{"HELO client", "250"},
        {"MAIL FROM:<a@x.no>", "250"},
        {"RCPT TO:<refused@nets.example>", "550"},
        {"DATA", "503"}},
       0},
      {"out of order and unknown commands",
       {{"RCPT TO:<b@y.no>", "503"},
        {"DATA", "503"},
        {"MAIL FROM:a@x.no", "501"},
        {"MAIL FROM:<a@x.no>", "250"},
        {"RCPT TO:<>", "501"},
        {"VRFY b", "502"},
        {"NOOP", "250"}},
       0},
      {"RSET drops the transaction; two mails on one connection",
       {{"EHLO c", "250"},
        {"MAIL FROM:<a@x.no>", "250"},
        {"RCPT TO:<b@y.no>", "250"},
        {"RSET", "250"},
        {"DATA", "503"},
        {"MAIL FROM:<a@x.no>", "250"},
        {"RCPT TO:<b@y.no>", "250"},
        {"DATA", "354"},
        {"one\r\n.", "250"},
        {"MAIL FROM:<>", "250"},
        {"RCPT TO:<c@y.no>", "250"},
        {"DATA", "354"},
        {"two\r\n.", "250"}},
       2},
      {"AUTH PLAIN, in one line or after the challenge",
       {{"EHLO c", "250"},
        {"AUTH LOGIN", "504"},
        {"AUTH PLAIN not-base64!", "501"},
        {"AUTH PLAIN " + platform::crypto::Base64Encode(std::string("\0mailer\0secret", 14)),
         "235"},
        {"AUTH PLAIN", "334"},
        {platform::crypto::Base64Encode(std::string("\0mailer\0secret", 14)), "235"}},
       0},
  };
  for (const Dialogue& dialogue : dialogues) {
    SCOPED_TRACE(dialogue.name);
    // The log file survives from one dialogue to the next and the sink appends to it, so only its
    // growth belongs to this dialogue.
    const size_t logged_before = LogLines().size();
    // Each dialogue gets a fresh sink and connection, because the sink before was stopped at the
    // end of its loop turn.
    StartSink();
    Client client(m_sink->Port());
    ASSERT_TRUE(client.Connected());
    // The 220 greeting must be read first, or the first step's Reply would return it instead of
    // that step's answer.
    EXPECT_EQ(Code(client.Reply()), "220");
    for (const Step& step : dialogue.steps) {
      SCOPED_TRACE(step.send);
      EXPECT_EQ(Code(client.Say(step.send)), step.code);
    }
    m_sink->Stop();
    EXPECT_EQ(LogLines().size() - logged_before, dialogue.logged);
  }
}

TEST_F(SmtpSinkTest, LogsTheEnvelopeAndTheDataWithoutDotStuffingOrPassword) {
  // The sink shares the cloud service's request log: it appends.
  { std::ofstream(m_folder / "requests.jsonl") << "{\"path\": \"/earlier\"}\n"; }
  StartSink();
  Client client(m_sink->Port());
  client.Reply();
  client.Say("EHLO demo-host");
  client.Say("AUTH PLAIN " +
             platform::crypto::Base64Encode(std::string("\0mailer\0s3cret-pw", 17)));
  client.Say("MAIL FROM:<kari@demo.example>");
  client.Say("RCPT TO:<ocr.endring@nets.example>");
  client.Say("RCPT TO:<kari@demo.example>");
  client.Say("DATA");
  // Sent in pieces, with a dot-stuffed line and a bare LF.
  client.Send("Subject: x\r\n\r\n..leading dot\r\n");
  client.Send("line two\nlast\r\n");
  // "." with CR LF after "last\r\n" is the end-of-data line. The logged data must show "..leading
  // dot" with one dot and the bare LF after "line two" as CR LF.
  EXPECT_EQ(Code(client.Say(".")), "250");

  const std::string data = "Subject: x\r\n\r\n.leading dot\r\nline two\r\nlast\r\n";
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["path"], "/earlier");
  EXPECT_EQ(lines[1]["scheme"], "smtp");
  EXPECT_EQ(lines[1]["helo"], "demo-host");
  EXPECT_EQ(lines[1]["mail_from"], "kari@demo.example");
  EXPECT_EQ(lines[1]["rcpt_to"], nlohmann::json({"ocr.endring@nets.example", "kari@demo.example"}));
  // Only the user name from the AUTH PLAIN credential is logged, and the password must appear
  // nowhere in the logged object.
  EXPECT_EQ(lines[1]["user"], "mailer");
  EXPECT_EQ(lines[1]["data"], data);
  EXPECT_EQ(lines[1].dump().find("s3cret-pw"), std::string::npos);
}

TEST_F(SmtpSinkTest, RefusesAMessageAboveTheLimitAndStaysUsable) {
  // The limit is 100 bytes. 30 lines of 12 bytes make 360 bytes, and 20 pieces of 1000 bytes form
  // one 20,000-byte line with no end. A ".\r\n" sent after a 20,000-byte line that has no line end
  // continues that line, so it must not end the data.
  const struct {
    const char* name;
    std::vector<std::string> pieces;  // the data, sent piece by piece before the final dot
  } cases[] = {
      {"many short lines", std::vector<std::string>(30, "0123456789\r\n")},
      {"one line far above the limit", std::vector<std::string>(20, std::string(1000, 'x'))},
      {"one line ending in a bare LF", {std::string(20000, 'x') + "\n"}},
      {"a long line that ends in a dot", {std::string(20000, 'x'), ".\r\n", "more\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartSink(100);
    Client client(m_sink->Port());
    client.Reply();
    client.Say("HELO c");
    client.Say("MAIL FROM:<a@x.no>");
    client.Say("RCPT TO:<b@y.no>");
    EXPECT_EQ(Code(client.Say("DATA")), "354");
    for (const std::string& piece : c.pieces) client.Send(piece);
    // "\r\n." plus the CR LF that Say adds ends any open line and then sends the end-of-data line.
    // The 552 refuses the message without dropping the connection.
    EXPECT_EQ(Code(client.Say("\r\n.")), "552");
    // The same connection goes on to a mail that fits.
    EXPECT_EQ(Code(client.Say("MAIL FROM:<a@x.no>")), "250");
    EXPECT_EQ(Code(client.Say("RCPT TO:<b@y.no>")), "250");
    EXPECT_EQ(Code(client.Say("DATA")), "354");
    EXPECT_EQ(Code(client.Say("liten\r\n.")), "250");
    m_sink->Stop();
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["data"], "liten\r\n");
    // Removing the log lets the next case expect exactly one line again.
    std::filesystem::remove(m_folder / "requests.jsonl");
  }
}

TEST_F(SmtpSinkTest, KeepsNoMailOnceLogged) {
  StartSink();
  // Measured after the sink started and before the client connects, so only what the conversation
  // leaves behind counts.
  const size_t before = HeapInUse();
  Client client(m_sink->Port());
  client.Reply();
  client.Say("HELO c");
  constexpr int kMails = 4;
  // 998 characters plus CR LF is 1000 bytes, the usual SMTP line limit; 2000 such lines make
  // 2,000,000 bytes per mail, under the 10 MiB default.
  const std::string line = std::string(998, 'x') + "\r\n";
  for (int i = 0; i < kMails; ++i) {
    client.Say("MAIL FROM:<a@x.no>");
    client.Say("RCPT TO:<b@y.no>");
    client.Say("DATA");
    // 2 MB each.
    for (int j = 0; j < 2000; ++j) client.Send(line);
    EXPECT_EQ(Code(client.Say(".")), "250");
  }
  EXPECT_EQ(Code(client.Say("QUIT")), "221");
  // Far less than the 8 MB that went through: no more than one mail's worth is left.
  EXPECT_LT(HeapInUse(), before + 2'000'000);
  m_sink->Stop();
  EXPECT_EQ(LogLines().size(), static_cast<size_t>(kMails));
  // What the mails said is for the log's owner alone.
  EXPECT_EQ(std::filesystem::status(m_folder / "requests.jsonl").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SmtpSinkTest, StopEndsOpenConnectionsAndAPortInUseIsAnError) {
  StartSink();
  Client client(m_sink->Port());
  EXPECT_EQ(Code(client.Reply()), "220");
  // A second sink with a default config, asked for the port already bound, must fail and name that
  // port in its error.
  SmtpSink second({});
  std::string error;
  EXPECT_FALSE(second.Start(m_sink->Port(), &error));
  EXPECT_NE(error.find(std::to_string(m_sink->Port())), std::string::npos);
  m_sink->Stop();
  // Stop must close the open connection; Reply returns "" once recv reports the close.
  EXPECT_EQ(client.Reply(), "");  // the connection ended
}

}  // namespace
}  // namespace sandbox
