#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// Module JSON: the lenient reader of the cloud service's replies.
namespace cloud {

enum class JsonKind : uint8_t { Nothing, Null, Boolean, Integer, Double, Text, Object, Array };

struct JsonMember;

// One value of a read tree. Values live in the JsonDocument that ReadJson returns and
// stay valid as long as it does. Texts are UTF-8. The typed reads give 0, false or ""
// for a value of another kind.
class JsonValue {
 public:
  JsonValue() = default;  // nothing

  JsonKind Kind() const { return m_kind; }
  bool IsNothing() const { return m_kind == JsonKind::Nothing; }
  bool IsNull() const { return m_kind == JsonKind::Null; }
  bool IsObject() const { return m_kind == JsonKind::Object; }
  bool IsArray() const { return m_kind == JsonKind::Array; }

  bool AsBoolean() const { return m_kind == JsonKind::Boolean && m_u.boolean; }
  int32_t AsInteger() const { return m_kind == JsonKind::Integer ? m_u.integer : 0; }
  double AsDouble() const { return m_kind == JsonKind::Double ? m_u.number : 0.0; }
  std::string_view AsText() const {
    return m_kind == JsonKind::Text ? std::string_view(m_u.text, m_size) : std::string_view();
  }
  // The elements of a list; none for other kinds.
  std::span<const JsonValue> Elements() const {
    return m_kind == JsonKind::Array ? std::span<const JsonValue>(m_u.elements, m_size)
                                     : std::span<const JsonValue>();
  }
  // The members of a dictionary in the order of the text; none for other kinds.
  std::span<const JsonMember> Members() const;
  // The member of that exact name (letter case counts); nullptr when there is none or
  // this is no dictionary.
  const JsonValue* Find(std::string_view name) const;
  // Members or elements.
  size_t Size() const {
    return (m_kind == JsonKind::Array || m_kind == JsonKind::Object) ? m_size : 0;
  }

 private:
  friend class JsonReader;
  union {
    bool boolean;
    int32_t integer;
    double number;
    const char* text;
    const JsonValue* elements;
    const JsonMember* members;
  } m_u{};
  uint32_t m_size = 0;
  JsonKind m_kind = JsonKind::Nothing;
};

struct JsonMember {
  JsonValue name;  // always a text
  JsonValue value;
  std::string_view Name() const { return name.AsText(); }
};

inline std::span<const JsonMember> JsonValue::Members() const {
  return m_kind == JsonKind::Object ? std::span<const JsonMember>(m_u.members, m_size)
                                    : std::span<const JsonMember>();
}

// What ReadJson read: a dictionary, a list, or none. Owns every value of the tree.
class JsonDocument {
 public:
  JsonDocument();
  ~JsonDocument();
  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;

  const JsonValue& Root() const { return m_root; }
  // True when the text gave a dictionary or a list.
  explicit operator bool() const { return m_root.IsObject() || m_root.IsArray(); }

 private:
  friend class JsonReader;
  friend JsonDocument ReadJson(std::string_view text);
  struct Storage;
  std::unique_ptr<Storage> m_storage;
  JsonValue m_root;
};

// A hash of member names keyed once per process, for tables indexed by names that come
// from outside: crafted names cannot make such an index slow.
uint64_t JsonNameHash(std::string_view name);

// Nesting deeper than this fails the value, as any unreadable value does.
inline constexpr int kMaxJsonDepth = 512;

// Reads the first dictionary or list of the text. Lenient: single-quoted strings,
// unquoted names, comments and parentheses are taken; it never raises, and text it
// cannot read ends the value being read. None when the text does not begin, after
// blanks and comments, with "{" or "[". Linear in the length of the text.
JsonDocument ReadJson(std::string_view text);

}  // namespace cloud
