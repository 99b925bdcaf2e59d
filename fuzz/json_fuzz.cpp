// Reads arbitrary text with the lenient JSON reader and turns it into a record table.
// Any text must give a tree of well-formed UTF-8 no deeper than the nesting limit, and
// a table or no table with an error text; never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cloud/json.h"
#include "cloud/json_helper.h"
#include "platform/core/regional_settings.h"

namespace {

bool WellFormedUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = p[i];
    size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    if (b == 0xE0 && p[i + 1] < 0xA0) return false;
    if (b == 0xED && p[i + 1] > 0x9F) return false;
    if (b == 0xF0 && p[i + 1] < 0x90) return false;
    if (b == 0xF4 && p[i + 1] > 0x8F) return false;
    i += len;
  }
  return true;
}

// depth: the number of dictionaries and lists that hold the value, itself included.
void Check(const cloud::JsonValue& value, int depth) {
  if ((value.IsArray() || value.IsObject()) && depth > cloud::kMaxJsonDepth) __builtin_trap();
  switch (value.Kind()) {
    case cloud::JsonKind::Text:
      if (!WellFormedUtf8(value.AsText())) __builtin_trap();
      break;
    case cloud::JsonKind::Array:
      for (const cloud::JsonValue& element : value.Elements()) Check(element, depth + 1);
      break;
    case cloud::JsonKind::Object:
      for (const cloud::JsonMember& member : value.Members()) {
        if (!WellFormedUtf8(member.Name())) __builtin_trap();
        Check(member.value, depth + 1);
      }
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const cloud::JsonDocument doc = cloud::ReadJson(text);
  if (doc) Check(doc.Root(), 1);
  else if (!doc.Root().IsNothing()) __builtin_trap();

  for (bool use_success : {true, false}) {
    cloud::JSonHelper helper;
    helper.UseRegionalSettings(platform::RegionalSettings::Norwegian());
    const platform::RecordTableRef table = helper.JsonToTable(text, use_success);
    if (!table && helper.m_error.empty()) __builtin_trap();
    if (table && !use_success && !helper.m_error.empty()) __builtin_trap();
  }
  return 0;
}
