#pragma once

namespace test_support {

// A port on 127.0.0.1 that refuses connections while this object lives: bound, never
// listened on.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

}  // namespace test_support
