#include "sandbox/src/cloud_server.h"

#include <httplib.h>
#include <openssl/pem.h>

namespace sandbox {

namespace {

constexpr size_t kMaxBody = 16u << 20;
// A connection holds its worker for as long as it is open, kept-alive ones included, so a
// handful of stalled or idle clients must leave workers for everyone else.
constexpr size_t kWorkers = 32;
// A client that sends or takes nothing for this long loses its connection and its worker.
constexpr time_t kReadTimeoutSeconds = 5;
constexpr time_t kWriteTimeoutSeconds = 5;

// The certificate and key of a PEM pair, owned by the caller.
bool LoadPair(const CertificatePair& pair, X509** cert, EVP_PKEY** key) {
  BIO* cert_bio =
      BIO_new_mem_buf(pair.certificate_pem.data(), static_cast<int>(pair.certificate_pem.size()));
  BIO* key_bio =
      BIO_new_mem_buf(pair.private_key_pem.data(), static_cast<int>(pair.private_key_pem.size()));
  *cert = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
  *key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(cert_bio);
  BIO_free(key_bio);
  return *cert && *key;
}

}  // namespace

CloudServer::CloudServer(CloudService& service) : m_service(service) {}

CloudServer::~CloudServer() {
  Stop();
}

void CloudServer::Serve(httplib::Server& server, const char* scheme) {
  const std::string scheme_name = scheme;
  auto handler = [this, scheme_name](const httplib::Request& req, httplib::Response& res) {
    CloudRequest request;
    request.method = req.method;
    request.scheme = scheme_name;
    request.host = req.get_header_value("Host");
    request.target = req.target;
    request.path = req.path;
    request.peer = req.remote_addr + ":" + std::to_string(req.remote_port);
    for (const auto& [name, value] : req.headers) {
      // httplib adds the peer's address as a header of its own.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT")
        continue;
      request.headers.emplace_back(name, value);
    }
    request.body = req.body;
    const CloudResponse response = m_service.Handle(request);
    res.status = response.status;
    if (!response.body.empty() || !response.content_type.empty()) {
      res.set_content(response.body, response.content_type.c_str());
    }
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  server.set_write_timeout(kWriteTimeoutSeconds, 0);
  server.set_payload_max_length(kMaxBody);
  server.set_keep_alive_max_count(100);
  server.set_tcp_nodelay(true);
}

bool CloudServer::Start(int http_port, int https_port, const CertificatePair& certificate,
                        std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    Stop();
    return false;
  };
  auto bind = [&](httplib::Server& server, int port) {
    if (port == 0) return server.bind_to_any_port("127.0.0.1");
    return server.bind_to_port("127.0.0.1", port) ? port : -1;
  };
  if (http_port >= 0) {
    m_http = std::make_unique<httplib::Server>();
    Serve(*m_http, "http");
    m_http_port = bind(*m_http, http_port);
    if (m_http_port <= 0)
      return fail("cannot listen on 127.0.0.1 port " + std::to_string(http_port));
  }
  if (https_port >= 0) {
    m_certificate = certificate.empty() ? MakeSelfSignedCertificate() : certificate;
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    const bool loaded = LoadPair(m_certificate, &cert, &key);
    if (loaded) m_https = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!loaded || !m_https->is_valid()) return fail("the certificate or its key cannot be used");
    Serve(*m_https, "https");
    m_https_port = bind(*m_https, https_port);
    if (m_https_port <= 0)
      return fail("cannot listen on 127.0.0.1 port " + std::to_string(https_port));
  }
  if (m_http) m_http_thread = std::thread([this] { m_http->listen_after_bind(); });
  if (m_https) m_https_thread = std::thread([this] { m_https->listen_after_bind(); });
  return true;
}

void CloudServer::Stop() {
  m_service.Stop();
  if (m_http) m_http->stop();
  if (m_https) m_https->stop();
  if (m_http_thread.joinable()) m_http_thread.join();
  if (m_https_thread.joinable()) m_https_thread.join();
}

}  // namespace sandbox
