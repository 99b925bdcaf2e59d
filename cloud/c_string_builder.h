#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace cloud {

// A growable text buffer in which the JSON reader assembles strings. The buffer grows in
// whole steps of ChunkSize bytes, by at least half its size each time so that a long
// text is built in linear time.
class cStringBuilder {
 public:
  static constexpr size_t kDefaultChunkSize = 8192;

  size_t ChunkSize() const { return m_chunk_size; }
  void ChunkSize(size_t bytes) { m_chunk_size = bytes > 0 ? bytes : 1; }

  void Append(std::string_view text) {
    if (text.empty()) return;
    if (m_capacity - m_length < text.size()) Grow(text.size());
    std::memcpy(m_buffer.get() + m_length, text.data(), text.size());
    m_length += text.size();
  }
  void Append(char c) {
    if (m_length == m_capacity) Grow(1);
    m_buffer[m_length++] = c;
  }
  // The text built so far; "" when nothing was appended.
  std::string toString() const { return std::string(View()); }
  std::string_view View() const { return std::string_view(m_buffer.get(), m_length); }

  size_t Length() const { return m_length; }
  size_t Capacity() const { return m_capacity; }
  // Starts over; the buffer is kept for the next text.
  void Clear() { m_length = 0; }

 private:
  void Grow(size_t extra);

  std::unique_ptr<char[]> m_buffer;
  size_t m_capacity = 0;
  size_t m_length = 0;
  size_t m_chunk_size = kDefaultChunkSize;
};

}  // namespace cloud
