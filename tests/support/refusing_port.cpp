/*
 * Reserves a loopback port by binding a socket without listening on it: connections to Port are
 * refused, and the port stays taken until the destructor closes the socket.
 */
#include "support/refusing_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

RefusingPort::RefusingPort() {
  m_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
  if (m_fd >= 0) close(m_fd);
}

}  // namespace test_support
