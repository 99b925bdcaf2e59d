#include "cloud/c_string_builder.h"

#include <algorithm>
#include <cstring>

namespace cloud {

void cStringBuilder::Grow(size_t extra) {
  const size_t needed = m_length + extra;
  // Whole chunks, and at least half again the current size: growing by a fixed step
  // alone would copy a long text once per step.
  size_t target = std::max(needed, m_capacity + m_capacity / 2);
  target = (target + m_chunk_size - 1) / m_chunk_size * m_chunk_size;
  auto bigger = std::make_unique_for_overwrite<char[]>(target);
  if (m_length > 0) std::memcpy(bigger.get(), m_buffer.get(), m_length);
  m_buffer = std::move(bigger);
  m_capacity = target;
}

}  // namespace cloud
