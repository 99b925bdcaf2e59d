#include "cloud/json_helper.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "platform/com/dispatch.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/members.h"

namespace members = platform::hostapi::members;

namespace cloud {

namespace {

struct NameHash {
  size_t operator()(std::string_view name) const { return static_cast<size_t>(JsonNameHash(name)); }
};

// The cell text of a member value; false when no cell is written (null, dictionary, list
// or nothing).
bool CellText(const JsonValue& value, const platform::RegionalSettings& rs, std::string& out) {
  switch (value.Kind()) {
    case JsonKind::Text:
      out.assign(value.AsText());
      return true;
    case JsonKind::Integer: {
      char buf[16];
      const auto result = std::to_chars(buf, buf + sizeof buf, value.AsInteger());
      out.assign(buf, result.ptr);
      return true;
    }
    case JsonKind::Double:
      out = platform::FormatDouble(value.AsDouble(), rs);
      return true;
    case JsonKind::Boolean:
      out = value.AsBoolean() ? "True" : "False";
      return true;
    default:
      return false;
  }
}

// Records times names; far beyond any reply of the service (a 10 MB reply of flat records
// makes about a million cells).
constexpr int64_t kMaxTableCells = int64_t{1} << 24;

// The columns of the header by exact name. Records of one reply mostly repeat the same
// names in the same order, so the column of each member position is remembered first.
class ColumnIndex {
 public:
  explicit ColumnIndex(platform::RecordTable& table) : m_table(table) {}

  int32_t Column(size_t position, std::string_view name) {
    if (position < m_by_position.size() && m_by_position[position].first == name) {
      return m_by_position[position].second;
    }
    auto [it, added] = m_by_name.try_emplace(name, 0);
    if (added) {
      it->second = static_cast<int32_t>(m_by_name.size());
      m_table.TextArray(it->second, 1, std::string(name));
    }
    if (position >= m_by_position.size()) m_by_position.resize(position + 1);
    m_by_position[position] = {name, it->second};
    return it->second;
  }

 private:
  platform::RecordTable& m_table;
  std::unordered_map<std::string_view, int32_t, NameHash> m_by_name;
  std::vector<std::pair<std::string_view, int32_t>> m_by_position;
};

}  // namespace

JsonValue JSonHelper::GetProp(const JsonValue& value, std::string_view name) {
  const JsonValue* member = value.Find(name);
  return member ? *member : JsonValue();
}

void JSonHelper::SetError(std::string_view procedure, std::string_view description, bool raw) {
  m_error = raw ? std::string(description) : std::string(procedure) + " error : " + std::string(description);
}

platform::RecordTableRef JSonHelper::JsonToTable(std::string_view json, bool use_success) {
  const platform::RegionalSettings& rs = m_regional ? *m_regional : platform::RegionalSettings::Current();
  platform::RecordTableRef table;
  JsonDocument doc;
  JsonValue value;
  try {
    table = platform::RecordTable::Create();
    doc = ReadJson(json);
    if (!doc) return table;
    value = doc.Root();
    if (use_success) {
      const JsonValue success = GetProp(value, "success");
      if (success.Kind() == JsonKind::Boolean) {
        if (!success.AsBoolean()) {
          std::string message;
          CellText(GetProp(value, "ErrorMessage"), rs, message);
          SetError(members::json_helper::kJsonToTable, message, false);
          return nullptr;
        }
        value = GetProp(value, "data");
        if (!value.IsObject() && !value.IsArray()) {
          throw platform::ComError(platform::kErrObjectRequired, "Object required");
        }
      }
    }
  } catch (const std::exception& e) {
    SetError("JsonToTable Get", platform::Trap(e).description, false);
    return nullptr;
  }

  // From here on nothing fails the call (a cell that cannot be written is left out), but
  // for a reply whose grid of records times names would not fit in memory: a hostile reply
  // with a new name in every record must not exhaust the host.
  ColumnIndex columns(*table);
  std::string text;
  int32_t row = 1;
  bool too_large = false;
  auto add_record = [&](const JsonValue& record) {
    ++row;
    size_t position = 0;
    for (const JsonMember& member : record.Members()) {
      if (too_large) return;
      try {
        const int32_t column = columns.Column(position++, member.Name());
        if (static_cast<int64_t>(std::max(column, table->ColumnCount())) * std::max(row, table->RowCount()) >
            kMaxTableCells) {
          too_large = true;
          return;
        }
        if (CellText(member.value, rs, text)) table->TextArray(column, row, std::move(text));
      } catch (const std::exception&) {
      }
    }
  };
  if (value.IsObject()) {
    add_record(value);
  } else {
    // Elements that are no dictionary are no records and take no row.
    for (const JsonValue& element : value.Elements()) {
      if (element.IsObject()) add_record(element);
    }
  }
  if (too_large) {
    SetError(members::json_helper::kJsonToTable, "the reply holds more cells than a table can take",
             false);
    return nullptr;
  }
  return table;
}

platform::Value JSonHelper::Invoke(std::string_view member, platform::com::InvokeKind kind,
                                   std::vector<platform::Value>& args) {
  using platform::com::InvokeKind;
  if (platform::com::MemberIs(member, members::json_helper::kJsonToTable) &&
      kind != InvokeKind::Put) {
    if (args.size() > 2) {
      throw platform::ComError(platform::kErrInvalidProcedureCall, "Wrong number of arguments");
    }
    bool use_success = kDefaultUseSuccess;
    if (args.size() == 2 && !args[1].IsEmpty()) use_success = platform::com::ArgBool(args, 1);
    platform::RecordTableRef table = JsonToTable(platform::com::ArgText(args, 0), use_success);
    return platform::Value(platform::ObjectRef(std::move(table)));
  }
  if (platform::com::MemberIs(member, members::km_error)) {
    if (kind == InvokeKind::Put && args.size() == 1) {
      m_error = args[0].ToText();
      return {};
    }
    if (kind != InvokeKind::Put && args.empty()) return platform::Value(m_error);
  }
  platform::com::ThrowNoSuchMember(member);
}

}  // namespace cloud
