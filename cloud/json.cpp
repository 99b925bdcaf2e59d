#include "cloud/json.h"

#include <locale.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "cloud/c_string_builder.h"

namespace cloud {

namespace {

constexpr size_t kBlockSize = 64 * 1024 - 64;

// Blocks of finished trees, kept per thread for the next read: a large reply needs
// thousands of blocks, and handing them back to the system only to map them again on the
// next read costs more than the reading itself. At most kCachedBlocks are kept.
constexpr size_t kCachedBlocks = 512;
thread_local bool t_free_blocks_gone = false;  // trivial: still readable after the cache ends
struct FreeBlocks {
  std::vector<std::unique_ptr<char[]>> blocks;
  ~FreeBlocks() { t_free_blocks_gone = true; }
};
thread_local FreeBlocks t_free_blocks;

std::unique_ptr<char[]> TakeBlock() {
  if (!t_free_blocks_gone && !t_free_blocks.blocks.empty()) {
    std::unique_ptr<char[]> block = std::move(t_free_blocks.blocks.back());
    t_free_blocks.blocks.pop_back();
    return block;
  }
  return std::make_unique_for_overwrite<char[]>(kBlockSize);
}

void GiveBlocks(std::vector<std::unique_ptr<char[]>>& blocks) {
  if (t_free_blocks_gone) return;
  for (auto& block : blocks) {
    if (t_free_blocks.blocks.size() >= kCachedBlocks) break;
    t_free_blocks.blocks.push_back(std::move(block));
  }
}

}  // namespace

// The tree's memory: blocks from which lists, dictionaries and texts are cut; a text
// longer than a quarter block gets memory of its own.
struct JsonDocument::Storage {
  std::vector<std::unique_ptr<char[]>> blocks;
  std::vector<std::unique_ptr<char[]>> large;
  char* next = nullptr;
  size_t left = 0;

  ~Storage() { GiveBlocks(blocks); }

  void* Allocate(size_t bytes) {
    bytes = (bytes + 7) & ~size_t{7};
    if (bytes > left) {
      if (bytes > kBlockSize / 4) {
        large.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        return large.back().get();
      }
      blocks.push_back(TakeBlock());
      next = blocks.back().get();
      left = kBlockSize;
    }
    void* p = next;
    next += bytes;
    left -= bytes;
    return p;
  }
};

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

const JsonValue* JsonValue::Find(std::string_view name) const {
  for (const JsonMember& member : Members()) {
    if (member.Name() == name) return &member.value;
  }
  return nullptr;
}

uint64_t JsonNameHash(std::string_view name);

namespace {

// Longest text read; sizes in the tree are 32-bit and a decoded text may be three times
// as long as its source.
constexpr size_t kMaxTextLength = size_t{1} << 30;

// Dictionaries with more members than this check names for repeats through a hash set.
constexpr size_t kLinearNameCheck = 16;

enum SkipClass : uint8_t { kOther, kLineEnd, kBlank, kSlash, kStar };

constexpr std::array<uint8_t, 256> MakeSkipClasses() {
  std::array<uint8_t, 256> t{};
  t['\r'] = t['\n'] = kLineEnd;
  t['\t'] = t[' '] = t['('] = t[')'] = kBlank;
  t['/'] = kSlash;
  t['*'] = kStar;
  return t;
}
constexpr auto kSkipClasses = MakeSkipClasses();

// What SkipBlanks does first with a byte: stop at it, pass a blank, or start reading
// comments and parentheses with the full rules.
enum LeadClass : uint8_t { kLeadOther, kLeadBlank, kLeadLineEnd, kLeadComment };
constexpr std::array<uint8_t, 256> MakeLeadClasses() {
  std::array<uint8_t, 256> t{};
  t[' '] = t['\t'] = t['\r'] = kLeadBlank;
  t['\n'] = kLeadLineEnd;
  t['/'] = t['*'] = t['('] = t[')'] = kLeadComment;
  return t;
}
constexpr auto kLeadClasses = MakeLeadClasses();

// Bytes that a string's fast scan passes over: ASCII but the quotes and the backslash.
constexpr std::array<bool, 256> MakeStringPlain() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x80; ++c) t[c] = true;
  t['"'] = t['\''] = t['\\'] = false;
  return t;
}
constexpr auto kStringPlain = MakeStringPlain();

// Bytes that a quoted name's fast scan passes over: ASCII but quotes and blanks.
constexpr std::array<bool, 256> MakeKeyPlain() {
  std::array<bool, 256> t{};
  for (int c = 0x21; c < 0x80; ++c) t[c] = true;
  t['"'] = t['\''] = false;
  return t;
}
constexpr auto kKeyPlain = MakeKeyPlain();

constexpr std::array<bool, 256> MakeNumberChars() {
  std::array<bool, 256> t{};
  for (char c : std::string_view("+-0123456789.eE")) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr auto kNumberChars = MakeNumberChars();

// True when a byte of the word is a double quote, a single quote, a backslash or at least 0x80.
inline bool HasSpecialByte(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  auto has_zero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return ((has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\'')) |
           has_zero(word ^ (kOnes * '\\')) | (word & kHigh)) != 0);
}

// Most names and texts are short: copied with a few fixed-size moves, not a call.
inline void CopyBytes(char* to, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0 && n < 4) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  } else if (n > 16) {
    std::memcpy(to, from, n);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at p, 0 when the byte starts none.
size_t SequenceLength(const char* text, size_t available) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < available && p[i] >= lo && p[i] <= hi;
  };
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (b == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (b >= 0xF1 && b <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

void AppendCodePoint(cStringBuilder& out, uint32_t cp) {
  char buf[4];
  size_t n = 0;
  if (cp < 0x80) {
    buf[n++] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    buf[n++] = static_cast<char>(0xC0 | (cp >> 6));
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    buf[n++] = static_cast<char>(0xE0 | (cp >> 12));
    buf[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    buf[n++] = static_cast<char>(0xF0 | (cp >> 18));
    buf[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  out.Append(std::string_view(buf, n));
}

constexpr uint32_t kReplacement = 0xFFFD;

// Copies bytes, each byte that starts no well-formed sequence becoming U+FFFD.
void AppendValidUtf8(cStringBuilder& out, std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    size_t run = i;
    while (run < bytes.size()) {
      const size_t len = SequenceLength(bytes.data() + run, bytes.size() - run);
      if (len == 0) break;
      run += len;
    }
    out.Append(bytes.substr(i, run - i));
    if (run < bytes.size()) {
      AppendCodePoint(out, kReplacement);
      ++run;
    }
    i = run;
  }
}

// SipHash-1-3 with a key drawn once per process, so that crafted names cannot make the
// repeat check of a large dictionary quadratic.
class NameHasher {
 public:
  NameHasher() {
    std::random_device device;
    m_k0 = (uint64_t{device()} << 32) | device();
    m_k1 = (uint64_t{device()} << 32) | device();
  }
  uint64_t operator()(std::string_view s) const {
    uint64_t v0 = 0x736f6d6570736575ULL ^ m_k0, v1 = 0x646f72616e646f6dULL ^ m_k1;
    uint64_t v2 = 0x6c7967656e657261ULL ^ m_k0, v3 = 0x7465646279746573ULL ^ m_k1;
    auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    auto round = [&] {
      v0 += v1;
      v1 = rotl(v1, 13);
      v1 ^= v0;
      v0 = rotl(v0, 32);
      v2 += v3;
      v3 = rotl(v3, 16);
      v3 ^= v2;
      v0 += v3;
      v3 = rotl(v3, 21);
      v3 ^= v0;
      v2 += v1;
      v1 = rotl(v1, 17);
      v1 ^= v2;
      v2 = rotl(v2, 32);
    };
    const size_t whole = s.size() / 8 * 8;
    for (size_t i = 0; i < whole; i += 8) {
      uint64_t m;
      std::memcpy(&m, s.data() + i, 8);
      v3 ^= m;
      round();
      v0 ^= m;
    }
    uint64_t last = uint64_t{s.size() & 0xFF} << 56;
    for (size_t i = whole; i < s.size(); ++i) {
      last |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * (i - whole));
    }
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
  }

 private:
  uint64_t m_k0 = 0, m_k1 = 0;
};

const NameHasher& Hasher() {
  static const NameHasher hasher;
  return hasher;
}

}  // namespace

uint64_t JsonNameHash(std::string_view name) {
  return Hasher()(name);
}

namespace {

// Names of the large dictionaries being read, each tagged with its dictionary's serial
// number; entries of finished dictionaries simply stay.
class NameSet {
 public:
  // False when the dictionary already has the name.
  bool Insert(uint32_t serial, std::string_view name) {
    if ((m_count + 1) * 2 > m_slots.size()) Rehash();
    const uint64_t hash = Hasher()(name) ^ (uint64_t{serial} * 0x9E3779B97F4A7C15ULL);
    size_t i = hash & (m_slots.size() - 1);
    for (;;) {
      Slot& slot = m_slots[i];
      if (!slot.used) {
        slot = Slot{name.data(), static_cast<uint32_t>(name.size()), serial, true, hash};
        ++m_count;
        return true;
      }
      if (slot.hash == hash && slot.serial == serial && slot.length == name.size() &&
          std::memcmp(slot.text, name.data(), name.size()) == 0) {
        return false;
      }
      i = (i + 1) & (m_slots.size() - 1);
    }
  }

 private:
  struct Slot {
    const char* text = nullptr;
    uint32_t length = 0;
    uint32_t serial = 0;
    bool used = false;
    uint64_t hash = 0;
  };
  void Rehash() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    for (const Slot& slot : old) {
      if (!slot.used) continue;
      size_t i = slot.hash & (m_slots.size() - 1);
      while (m_slots[i].used) i = (i + 1) & (m_slots.size() - 1);
      m_slots[i] = slot;
    }
  }
  std::vector<Slot> m_slots;
  size_t m_count = 0;
};

locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

// A number text with ".", "e" or "E" as a double: digits with an optional decimal point
// (at least one digit), an optional exponent, an optional sign in front.
bool ParseDouble(std::string_view text, double& value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // The digits as a whole number and a power of ten, for the exact short path below.
  uint64_t mantissa = 0;
  int significant = 0;
  int scale = 0;
  size_t digits = 0;
  auto digit = [&](char c, bool fraction) {
    ++digits;
    if (mantissa == 0 && c == '0') {
      if (fraction) --scale;
      return;
    }
    if (significant < 19) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      ++significant;
      if (fraction) --scale;
    } else if (!fraction) {
      ++scale;
    }
  };
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') digit(text[i++], false);
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') digit(text[i++], true);
  }
  if (digits == 0) return false;
  int exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    size_t exponent_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i, ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != text.size()) return false;
  // Up to 15 significant digits and a power of ten up to 22 are both exact in a double,
  // so one multiplication or division rounds correctly.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int power = scale + exponent;
  if (significant <= 15 && power >= -22 && power <= 22) {
    double v = static_cast<double>(mantissa);
    v = power < 0 ? v / kPowers[-power] : v * kPowers[power];
    value = negative ? -v : v;
    return true;
  }
  const std::string_view unsigned_text = text[0] == '+' ? text.substr(1) : text;
  const auto [end, ec] =
      std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value);
  if (ec == std::errc() && end == unsigned_text.data() + unsigned_text.size()) return true;
  if (ec != std::errc::result_out_of_range) return false;
  // Out of range: too small reads as zero (or a subnormal), too large fails.
  const std::string copy(unsigned_text);
  const double v = strtod_l(copy.c_str(), nullptr, CLocale());
  if (std::isinf(v)) return false;
  value = v;
  return true;
}

bool ParseInteger(std::string_view text, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > int64_t{1} << 31) return false;
  }
  const int64_t v = negative ? -magnitude : magnitude;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// An optional sign and one or more digits, nothing else.
bool IsWholeNumber(std::string_view text) {
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

// The values of the dictionaries and lists being read, in a plain growable array.
class ValueStack {
 public:
  size_t size() const { return m_size; }
  JsonValue* data() { return m_data.get(); }
  const JsonValue& operator[](size_t i) const { return m_data[i]; }
  void push_back(const JsonValue& value) {
    if (m_size == m_capacity) Grow();
    // All sixteen bytes: a copy of the thirteen in use would read them back from memory in
    // overlapping pieces, which stalls.
    std::memcpy(static_cast<void*>(&m_data[m_size++]), &value, sizeof(JsonValue));
  }
  void resize(size_t size) { m_size = size; }  // only ever shrinks

 private:
  void Grow() {
    const size_t capacity = std::max<size_t>(64, m_capacity * 2);
    auto bigger = std::make_unique<JsonValue[]>(capacity);
    std::copy(m_data.get(), m_data.get() + m_size, bigger.get());
    m_data = std::move(bigger);
    m_capacity = capacity;
  }
  std::unique_ptr<JsonValue[]> m_data;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

// The routines of the reader. Each works at the current position and moves it on;
// the position is a byte offset that always moves over whole characters, so it counts
// the same characters as a character index would.
class JsonReader {
 public:
  JsonReader(std::string_view text, JsonDocument::Storage& storage)
      : m_text(text.data()), m_n(text.size()), m_storage(storage) {}

  JsonValue Read() {
    SkipBlanks();
    if (m_pos < m_n && m_text[m_pos] == '{') return ReadObject();
    if (m_pos < m_n && m_text[m_pos] == '[') return ReadArray();
    return JsonValue();
  }

 private:
  void SkipBlanks() {
    // Plain blanks first: with no comment begun they only move the position on. The
    // indentation after a line break goes eight spaces at a time.
    constexpr uint64_t kEightSpaces = 0x2020202020202020ULL;
    const char* p = m_text + m_pos;
    const char* const end = m_text + m_n;
    for (;; ++p) {
      if (p == end) {
        m_pos = m_n;
        return;
      }
      const uint8_t lead = kLeadClasses[static_cast<unsigned char>(*p)];
      if (lead == kLeadOther) {
        m_pos = static_cast<size_t>(p - m_text);
        return;
      }
      if (lead == kLeadLineEnd) {
        uint64_t word;
        while (end - p > 8 && (std::memcpy(&word, p + 1, 8), word == kEightSpaces)) p += 8;
      } else if (lead == kLeadComment) {
        break;
      }
    }
    m_pos = static_cast<size_t>(p - m_text);
    bool start = false, in_comment = false, long_comment = false;
    while (m_pos < m_n) {
      switch (kSkipClasses[static_cast<unsigned char>(m_text[m_pos])]) {
        case kLineEnd:
          if (!long_comment) start = in_comment = false;
          break;
        case kBlank:
          break;
        case kSlash:
          if (!long_comment) {
            if (start) {
              start = false;
              in_comment = true;
            } else {
              start = true;
              in_comment = false;
            }
          }
          if (long_comment && start) start = in_comment = long_comment = false;
          break;
        case kStar:
          if (start) {
            start = false;
            in_comment = long_comment = true;
          } else {
            start = true;
          }
          break;
        default:
          if (!in_comment) return;
      }
      ++m_pos;
    }
  }

  // Values travel by value (in registers); a value that cannot be read comes back as
  // Failed(), and the enclosing dictionary or list then ends.
  static JsonValue Failed() { return Make(kFailedKind, 0); }
  static bool IsFailed(const JsonValue& v) { return v.m_kind == kFailedKind; }

  template <typename T>
  static JsonValue Make(JsonKind kind, T payload, uint32_t size = 0) {
    JsonValue v;
    v.m_kind = kind;
    v.m_size = size;
    if constexpr (std::is_same_v<T, bool>)
      v.m_u.boolean = payload;
    else if constexpr (std::is_same_v<T, int32_t>)
      v.m_u.integer = payload;
    else if constexpr (std::is_same_v<T, double>)
      v.m_u.number = payload;
    else if constexpr (std::is_same_v<T, const char*>)
      v.m_u.text = payload;
    else if constexpr (std::is_same_v<T, const JsonValue*>)
      v.m_u.elements = payload;
    else if constexpr (std::is_same_v<T, const JsonMember*>)
      v.m_u.members = payload;
    return v;
  }

  JsonValue ReadValue() {
    SkipBlanks();
    if (m_pos >= m_n) return ReadNumber(false);
    switch (m_text[m_pos]) {
      case '{':
        if (m_depth >= kMaxJsonDepth) return Failed();
        return ReadObject();
      case '[':
        if (m_depth >= kMaxJsonDepth) return Failed();
        return ReadArray();
      case '"':
      case '\'':
        return ReadString();
      case 't':
      case 'f':
        return ReadBoolean(false);
      case 'n':
        return ReadNull(false);
      default:
        return ReadNumber(false);
    }
  }

  JsonValue ReadObject() {
    ++m_pos;  // the "{"
    ++m_depth;
    const size_t base = m_stack.size();
    const uint32_t serial = ++m_serial;
    for (;;) {
      SkipBlanks();
      if (m_pos < m_n && m_text[m_pos] == '}') {
        ++m_pos;
        break;
      }
      // A missing comma between members is not noticed.
      if (m_pos < m_n && m_text[m_pos] == ',') {
        ++m_pos;
        SkipBlanks();
      }
      const JsonValue name = ReadKey();
      const JsonValue value = ReadValue();
      if (IsFailed(value)) break;
      if (!IsNewName(base, serial, name.AsText())) break;
      m_stack.push_back(name);
      m_stack.push_back(value);
    }
    --m_depth;
    const size_t count = (m_stack.size() - base) / 2;
    auto* members = static_cast<JsonMember*>(
        m_storage.Allocate(std::max<size_t>(count, 1) * sizeof(JsonMember)));
    for (size_t i = 0; i < count; ++i) {
      members[i].name = m_stack[base + 2 * i];
      members[i].value = m_stack[base + 2 * i + 1];
    }
    m_stack.resize(base);
    return Make(JsonKind::Object, static_cast<const JsonMember*>(members),
                static_cast<uint32_t>(count));
  }

  // Names of one dictionary often share their length and beginning ("felt1", "felt2"):
  // the last character decides most comparisons.
  static bool SameName(const JsonValue& a, std::string_view b) {
    if (a.m_size != b.size()) return false;
    if (b.empty()) return true;
    const char* t = a.m_u.text;
    if (t[b.size() - 1] != b.back() || t[0] != b[0]) return false;
    if (b.size() <= 16) {
      for (size_t i = 1; i + 1 < b.size(); ++i) {
        if (t[i] != b[i]) return false;
      }
      return true;
    }
    return std::memcmp(t, b.data(), b.size()) == 0;
  }

  bool IsNewName(size_t base, uint32_t serial, std::string_view name) {
    const size_t count = (m_stack.size() - base) / 2;
    if (count < kLinearNameCheck) {
      for (size_t i = base; i < m_stack.size(); i += 2) {
        if (SameName(m_stack[i], name)) return false;
      }
      return true;
    }
    if (count == kLinearNameCheck) {
      for (size_t i = base; i < m_stack.size(); i += 2) m_names.Insert(serial, m_stack[i].AsText());
    }
    return m_names.Insert(serial, name);
  }

  JsonValue ReadArray() {
    ++m_pos;  // the "["
    ++m_depth;
    const size_t base = m_stack.size();
    for (;;) {
      SkipBlanks();
      // Cut off by the end of the text: the list ends with what was read.
      if (m_pos >= m_n) break;
      if (m_text[m_pos] == ']') {
        ++m_pos;
        break;
      }
      if (m_text[m_pos] == ',') {
        ++m_pos;
        SkipBlanks();
      }
      const size_t before = m_pos;
      const JsonValue value = ReadValue();
      if (IsFailed(value)) break;
      // A value that reads nothing (such as "tru") would be read again for ever.
      if (m_pos == before) break;
      m_stack.push_back(value);
    }
    --m_depth;
    const size_t count = m_stack.size() - base;
    auto* elements =
        static_cast<JsonValue*>(m_storage.Allocate(std::max<size_t>(count, 1) * sizeof(JsonValue)));
    std::copy(m_stack.data() + base, m_stack.data() + m_stack.size(), elements);
    m_stack.resize(base);
    return Make(JsonKind::Array, static_cast<const JsonValue*>(elements),
                static_cast<uint32_t>(count));
  }

  // A member name up to its colon. Quotes are dropped, blanks are left out even inside
  // quotes, and a colon inside quotes belongs to the name.
  JsonValue ReadKey() {
    SkipBlanks();
    if (m_pos < m_n && m_text[m_pos] == '"') {
      size_t i = m_pos + 1;
      while (i < m_n && kKeyPlain[static_cast<unsigned char>(m_text[i])]) ++i;
      if (i < m_n && m_text[i] == '"') {
        const JsonValue name = Slice(m_pos + 1, i - m_pos - 1);
        m_pos = i + 1;
        SkipBlanks();
        if (m_pos < m_n && m_text[m_pos] == ':') ++m_pos;
        return name;
      }
    }
    bool in_double = false, in_single = false;
    m_builder.Clear();
    size_t run = m_pos;  // start of the characters not yet added
    auto flush = [&] { m_builder.Append(std::string_view(m_text + run, m_pos - run)); };
    while (m_pos < m_n) {
      const char c = m_text[m_pos];
      if (c == '"' || c == '\'') {
        flush();
        bool& flag = c == '"' ? in_double : in_single;
        flag = !flag;
        ++m_pos;
        if (!flag) {
          SkipBlanks();
          if (m_pos >= m_n || m_text[m_pos] != ':') return DecodedText(true);
        }
        run = m_pos;
      } else if (c == ':') {
        flush();
        ++m_pos;
        if (!in_double && !in_single) return DecodedText(true);
        m_builder.Append(':');
        run = m_pos;
      } else if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
        flush();
        ++m_pos;
        run = m_pos;
      } else {
        ++m_pos;
      }
    }
    flush();
    return DecodedText(true);
  }

  JsonValue ReadString() {
    const char quote = m_text[m_pos];
    ++m_pos;
    const size_t start = m_pos;
    size_t i = start;
    // Fast scan: a string without escapes and with well-formed UTF-8 is copied as it stands.
    for (;;) {
      // Eight bytes at a time while none is a quote, a backslash or non-ASCII.
      while (m_n - i >= 8) {
        uint64_t word;
        std::memcpy(&word, m_text + i, 8);
        if (HasSpecialByte(word)) break;
        i += 8;
      }
      while (i < m_n && kStringPlain[static_cast<unsigned char>(m_text[i])]) ++i;
      if (i >= m_n) {
        m_pos = m_n;
        return Slice(start, m_n - start);
      }
      const char c = m_text[i];
      if (c == quote) {
        m_pos = i + 1;
        return Slice(start, i - start);
      }
      if (c == '\\') break;
      if (c == '"' || c == '\'') {
        ++i;  // the other quote is an ordinary character
        continue;
      }
      const size_t len = SequenceLength(m_text + i, m_n - i);
      if (len == 0) break;
      i += len;
    }
    m_builder.Clear();
    m_builder.Append(std::string_view(m_text + start, i - start));
    m_pos = i;
    uint32_t high = 0;  // a high surrogate waiting for its low one
    auto flush_high = [&] {
      if (high) AppendCodePoint(m_builder, kReplacement);
      high = 0;
    };
    while (m_pos < m_n) {
      const char c = m_text[m_pos];
      if (c == quote) {
        ++m_pos;
        break;
      }
      if (c == '\\') {
        ++m_pos;
        if (m_pos >= m_n) break;
        const char e = m_text[m_pos];
        char plain = 0;
        switch (e) {
          case '"':
          case '\\':
          case '/':
          case '\'':
            plain = e;
            break;
          case 'b':
            plain = '\b';
            break;
          case 'f':
            plain = '\f';
            break;
          case 'n':
            plain = '\n';
            break;
          case 'r':
            plain = '\r';
            break;
          case 't':
            plain = '\t';
            break;
          case 'u': {
            uint32_t unit = 0;
            for (size_t j = m_pos + 1; j < m_n && j < m_pos + 5; ++j) {
              const int digit = HexDigit(m_text[j]);
              if (digit < 0) break;
              unit = unit * 16 + static_cast<uint32_t>(digit);
            }
            // Past the "u" and the next four characters, whatever they are.
            ++m_pos;
            for (int k = 0; k < 4 && m_pos < m_n; ++k) {
              const size_t len = SequenceLength(m_text + m_pos, m_n - m_pos);
              m_pos += len ? len : 1;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) {
              flush_high();
              high = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
              if (high)
                AppendCodePoint(m_builder, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
              else
                AppendCodePoint(m_builder, kReplacement);
              high = 0;
            } else {
              flush_high();
              AppendCodePoint(m_builder, unit);
            }
            continue;
          }
          default:
            // Nothing is added; the character is read next as an ordinary one.
            continue;
        }
        flush_high();
        m_builder.Append(plain);
        ++m_pos;
        continue;
      }
      flush_high();
      if (kStringPlain[static_cast<unsigned char>(c)] || (c != quote && (c == '"' || c == '\''))) {
        // A run of plain characters at once (the other quote is plain here too), eight
        // bytes at a time where it can.
        size_t end = m_pos + 1;
        for (;;) {
          while (m_n - end >= 8) {
            uint64_t word;
            std::memcpy(&word, m_text + end, 8);
            if (HasSpecialByte(word)) break;
            end += 8;
          }
          if (end < m_n && kStringPlain[static_cast<unsigned char>(m_text[end])]) {
            ++end;
            continue;
          }
          if (end < m_n && m_text[end] != quote && (m_text[end] == '"' || m_text[end] == '\'')) {
            ++end;
            continue;
          }
          break;
        }
        m_builder.Append(std::string_view(m_text + m_pos, end - m_pos));
        m_pos = end;
        continue;
      }
      const size_t len = SequenceLength(m_text + m_pos, m_n - m_pos);
      if (len == 0) {
        AppendCodePoint(m_builder, kReplacement);
        ++m_pos;
      } else {
        m_builder.Append(std::string_view(m_text + m_pos, len));
        m_pos += len;
      }
    }
    flush_high();
    return DecodedText(false);
  }

  // False when the number text is empty or no valid number, or an integer out of the
  // 32-bit range. A number cut off by the end of the text is nothing.
  // ReadValue has skipped the blanks already (skipping again would change nothing).
  JsonValue ReadNumber(bool skip_blanks = true) {
    if (skip_blanks) SkipBlanks();
    const size_t start = m_pos;
    bool is_double = false;
    while (m_pos < m_n && kNumberChars[static_cast<unsigned char>(m_text[m_pos])]) {
      const char c = m_text[m_pos];
      if (c == '.' || c == 'e' || c == 'E') is_double = true;
      ++m_pos;
    }
    if (m_pos >= m_n) return JsonValue();
    const std::string_view text(m_text + start, m_pos - start);
    if (text.empty()) return Failed();
    if (is_double) {
      double value = 0;
      return ParseDouble(text, value) ? Make(JsonKind::Double, value) : Failed();
    }
    int32_t value = 0;
    if (ParseInteger(text, value)) return Make(JsonKind::Integer, value);
    // A whole number beyond 32 bits (an amount in øre, a long id) is kept as a double, so
    // that it does not fail its value and end the enclosing list with its later records.
    double wide = 0;
    if (IsWholeNumber(text) && ParseDouble(text, wide)) return Make(JsonKind::Double, wide);
    return Failed();
  }

  JsonValue ReadBoolean(bool skip_blanks = true) {
    if (skip_blanks) SkipBlanks();
    if (Next("true")) {
      m_pos += 4;
      return Make(JsonKind::Boolean, true);
    }
    if (Next("false")) m_pos += 5;
    return Make(JsonKind::Boolean, false);
  }

  JsonValue ReadNull(bool skip_blanks = true) {
    if (skip_blanks) SkipBlanks();
    if (!Next("null")) return JsonValue();
    m_pos += 4;
    return Make(JsonKind::Null, 0);
  }

  bool Next(std::string_view word) const {
    return m_n - m_pos >= word.size() && std::memcmp(m_text + m_pos, word.data(), word.size()) == 0;
  }

  JsonValue Slice(size_t offset, size_t length) {
    return Copy(std::string_view(m_text + offset, length));
  }

  // The builder's text as a value of the tree; with validate, its bytes are checked first.
  JsonValue DecodedText(bool validate) {
    std::string_view text = m_builder.View();
    if (validate) {
      bool valid = true;
      for (size_t i = 0; i < text.size();) {
        const size_t len = SequenceLength(text.data() + i, text.size() - i);
        if (len == 0) {
          valid = false;
          break;
        }
        i += len;
      }
      if (!valid) {
        cStringBuilder checked;
        AppendValidUtf8(checked, text);
        return Copy(checked.View());
      }
    }
    return Copy(text);
  }

  JsonValue Copy(std::string_view text) {
    char* p = static_cast<char*>(m_storage.Allocate(std::max<size_t>(text.size(), 1)));
    CopyBytes(p, text.data(), text.size());
    return Make(JsonKind::Text, static_cast<const char*>(p), static_cast<uint32_t>(text.size()));
  }

  static constexpr JsonKind kFailedKind = static_cast<JsonKind>(0xFF);

  const char* m_text;
  size_t m_n;
  size_t m_pos = 0;
  int m_depth = 0;
  uint32_t m_serial = 0;
  JsonDocument::Storage& m_storage;
  ValueStack m_stack;
  cStringBuilder m_builder;
  NameSet m_names;
};

JsonDocument ReadJson(std::string_view text) {
  JsonDocument doc;
  if (text.size() > kMaxTextLength) return doc;
  try {
    auto storage = std::make_unique<JsonDocument::Storage>();
    JsonReader reader(text, *storage);
    const JsonValue root = reader.Read();
    if (root.IsObject() || root.IsArray()) {
      doc.m_storage = std::move(storage);
      doc.m_root = root;
    }
  } catch (const std::exception&) {
    return JsonDocument();
  }
  return doc;
}

}  // namespace cloud
