/*
 * Turns audit trail rows into one readable Norwegian line each. Line joins the local time from
 * LocalTime, the person from Person, the workstation, the action's text from ActionText and a
 * summary from DescribeChanges. DescribeChanges parses the row's JSON changes with the small
 * Reader and labels each field through FieldLabel for the row's table. It formats values with
 * Shown and ShortFingerprint and joins the Change texts with "; ". Whatever cannot be parsed or
 * mapped is shown as given rather than dropped.
 */
#include "platform/hostapi/trail_words.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/utf8.h"
#include "platform/hostapi/audit_trail.h"
#include "platform/hostapi/key_renewal.h"

namespace platform::hostapi::trail_words {

namespace {

struct Word {
  const char* key;
  const char* text;
};

// Looked up by exact, case-sensitive comparison in ActionText; the first matching key wins.
constexpr Word kActions[] = {
    {audit_action::kKeysGenerated, "Nøkler generert"},
    {audit_action::kKeyImported, "Nøkkel importert"},
    {audit_action::kKeyExported, "Offentlig nøkkel eksportert"},
    {audit_action::kKeyPasswordChanged, "Nøkkelpassord endret"},
    {audit_action::kAgreementPasswordChanged, "Avtalepassord endret"},
    {audit_action::kSentToNets, "Avtalen sendt til Nets"},
    {audit_action::kDocumentFetched, "Avtaledokument hentet"},
    {audit_action::kCreated, "Opprettet"},
    {audit_action::kSaved, "Lagret"},
    {audit_action::kDeleted, "Slettet"},
    {audit_action::kRoleChanged, "Rolle endret"},
    {audit_action::kUserAdded, "Bruker lagt til"},
    {audit_action::kUserRemoved, "Bruker fjernet"},
    {audit_action::kResetAccepted, "Brudd i historikken godtatt"},
    {audit_action::kNewKeyActivated, "Ny nøkkel aktivert"},
    {audit_action::kNewKeyDiscarded, "Ny nøkkel forkastet"},
    {audit_action::kKeyChangeAsked, "Nøkkelendring lagt fram for godkjenning"},
    {audit_action::kKeyChangeApproved, "Nøkkelendring godkjent"},
    {audit_action::kKeyChangeRefused, "Nøkkelendring avvist"},
    {audit_action::kDualControlOn, "Tokontroll slått på"},
    {audit_action::kDualControlOff, "Tokontroll slått av"},
};

// One display label. A row with table "" matches every table; any other row matches only its bare
// table name, compared after lowercasing the lookup side.
struct Label {
  const char* table;  // "" for any table
  const char* field;
  const char* text;
};

// The labels of the agreements' forms, by field name and by column (rows name either).
constexpr Label kLabels[] = {
    {"bankkey", "name", "Navn på avtalen"},
    {"bankkey", "kontaktperson", "Kontaktperson"},
    {"bankkey", "kontakttelefon", "Kontakttelefon"},
    {"bankkey", "kontaktepost", "Kontakt-epost"},
    {"bankkey", "kundeid", "Kunde-id hos Nets"},
    {"bankkey", "keyprivate", "Privat nøkkel"},
    {"bankkey", "key_private", "Privat nøkkel"},
    {"bankkey", "keypublic", "Offentlig nøkkel"},
    {"bankkey", "key_public", "Offentlig nøkkel"},
    {"bankkey", "keypass", "Passord for privat nøkkel"},
    {"bankkey", "key_private_pwd", "Passord for privat nøkkel"},
    {"bankkey", "pendingpublic", "Ny nøkkel (venter på Nets)"},
    {"bankkey", "pendingprivate", "Ny privat nøkkel"},
    {"bankkey", "pendingpass", "Passord for ny privat nøkkel"},
    {"bankkey", "action", "Endring"},
    {"bankkey", "asked_by", "Bedt om av"},
    {"bankservicesettings", "account", "Kontonummer"},
    {"bankservicesettings", "bankaccountno", "Kontonummer"},
    {"bankservicesettings", "activate", "Aktiv"},
    {"bankservicesettings", "isactive", "Aktiv"},
    {"bankservicesettings", "bankkeyid", "Kommunikasjonsavtale"},
    {"bankservicesettings", "serviceid", "Tjeneste"},
    {"bankservicesettings", "clientnr", "Klientnummer"},
    {"bankservicesettings", "contactname", "Kontaktperson"},
    {"bankservicesettings", "contactphone", "Kontakttelefon"},
    {"bankservicesettings", "contactemail", "Kontakt-epost"},
    {"bankservicesettings", "servicepwd", "Passord for avtalen"},
    {"bankservicesettings", "agreement_pwd", "Passord for avtalen"},
    {"users", "user", "Bruker"},
    {"users", "name", "Bruker"},
    {"users", "role", "Rolle"},
    {"users", "fullname", "Fullt navn"},
    {"", "fingerprint", "Offentlig nøkkel"},
    {"", "position", "Posisjon"},
};

// The table's own name without its database: "koradmin..bankkey" -> "bankkey".
std::string_view BareTable(std::string_view table) {
  // rfind keeps only what follows the last dot, so "koradmin.bankkey" and "bankkey" also give
  // "bankkey".
  const size_t dot = table.rfind('.');
  return dot == std::string_view::npos ? table : table.substr(dot + 1);
}

// Enough of a JSON reader for AuditChanges: objects, arrays, strings, and other scalars
// kept as their text.
struct Json {
  // kText holds strings and every other scalar (numbers, true, false) as raw text; null becomes
  // empty text.
  enum class Kind { kText, kObject, kArray } kind = Kind::kText;
  std::string text;
  std::vector<std::pair<std::string, Json>> members;
  std::vector<Json> items;
  // A linear scan in document order; with duplicate keys the first one is returned.
  const Json* Find(std::string_view name) const {
    for (const auto& [key, value] : members)
      if (key == name) return &value;
    return nullptr;
  }
};

class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}
  // Parses exactly one value and then accepts only trailing blanks; any further text fails the
  // whole document.
  std::optional<Json> Document() {
    auto value = Value(0);
    Blanks();
    if (!value || m_at != m_text.size()) return std::nullopt;
    return value;
  }

 private:
  void Blanks() {
    while (m_at < m_text.size() &&
           (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' ||
            m_text[m_at] == '\r'))
      ++m_at;
  }
  // Skips blanks, then consumes c only if it comes next; otherwise the position stays just after
  // the skipped blanks.
  bool Take(char c) {
    Blanks();
    if (m_at < m_text.size() && m_text[m_at] == c) {
      ++m_at;
      return true;
    }
    return false;
  }
  std::optional<std::string> String() {
    // Fails unless the next non-blank character opens a string; input that ends before the closing
    // quote also fails.
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (m_at < m_text.size()) {
      const char c = m_text[m_at++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (m_at >= m_text.size()) return std::nullopt;
      const char e = m_text[m_at++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        // Exactly four hex digits must follow, and the code point is appended as UTF-8. A non-hex
        // digit or input that is too short fails the parse.
        case 'u': {
          if (m_at + 4 > m_text.size()) return std::nullopt;
          char32_t code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = m_text[m_at++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<char32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<char32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<char32_t>(h - 'A' + 10);
            else return std::nullopt;
          }
          utf8::Append(out, code);
          break;
        }
        default: out += e;
      }
    }
    return std::nullopt;
  }
  std::optional<Json> Value(int depth) {
    // Depth over 16 fails, which bounds the recursion on deeply nested input.
    if (depth > 16) return std::nullopt;
    Blanks();
    if (m_at >= m_text.size()) return std::nullopt;
    Json json;
    const char c = m_text[m_at];
    if (c == '{') {
      ++m_at;
      json.kind = Json::Kind::kObject;
      if (Take('}')) return json;
      do {
        auto key = String();
        if (!key || !Take(':')) return std::nullopt;
        auto value = Value(depth + 1);
        if (!value) return std::nullopt;
        json.members.emplace_back(std::move(*key), std::move(*value));
      } while (Take(','));
      // A trailing comma, as in {"a":"1",}, fails because the loop then expects another key.
      if (!Take('}')) return std::nullopt;
      return json;
    }
    if (c == '[') {
      ++m_at;
      json.kind = Json::Kind::kArray;
      if (Take(']')) return json;
      do {
        auto value = Value(depth + 1);
        if (!value) return std::nullopt;
        json.items.push_back(std::move(*value));
      } while (Take(','));
      if (!Take(']')) return std::nullopt;
      return json;
    }
    if (c == '"') {
      auto text = String();
      if (!text) return std::nullopt;
      json.text = std::move(*text);
      return json;
    }
    // A bare scalar runs up to a comma, closing bracket or space. An empty run fails, as in the
    // value slot of "[1,]".
    const size_t start = m_at;
    while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '}' &&
           m_text[m_at] != ']' && m_text[m_at] != ' ')
      ++m_at;
    if (m_at == start) return std::nullopt;
    json.text = std::string(m_text.substr(start, m_at - start));
    // null becomes empty text, so Change treats it like a missing old or new value.
    if (json.text == "null") json.text.clear();
    return json;
  }

  std::string_view m_text;
  size_t m_at = 0;
};

std::string Shown(std::string_view field, const std::string& value) {
  // A trail position as "<last id>:<its MAC>".
  if (field == "position") {
    // A position "42:ABCDEF0123" shows as "rad 42 (ABCDEF01)": the id plus up to eight characters
    // after the colon. Id 0 shows as "tom", and text without a colon is left as it is.
    const size_t colon = value.find(':');
    if (colon == std::string::npos) return value;
    const std::string id = value.substr(0, colon);
    if (id == "0") return "tom";
    return "rad " + id + " (" + value.substr(colon + 1, 8) + ")";
  }
  if (field == "activate" || field == "isactive") {
    // Truth values in either casing map to Ja or Nei, with empty text counting as Nei; any other
    // text falls through unchanged.
    const std::string lower = utf8::ToLower(value);
    if (lower == "1" || lower == "-1" || lower == "true" || lower == "sann") return "Ja";
    if (lower == "0" || lower.empty() || lower == "false" || lower == "usann") return "Nei";
  }
  return value;
}

// A fingerprint cut to its first two bytes: enough to tell keys apart on a line.
std::string ShortFingerprint(const std::string& fingerprint) {
  // Cuts to five characters, counted by utf8::Length, plus an ellipsis: "ABCDEFGH" becomes
  // "ABCDE…". Texts of five characters or fewer are kept whole.
  if (utf8::Length(fingerprint) <= 5) return fingerprint;
  return utf8::Left(fingerprint, 5) + "…";
}

// An empty old value reads as set and an empty new one as removed ("fjernet"); otherwise the text
// shows old → new. When both are empty only "label: " remains.
std::string Change(const std::string& label, const std::string& old_value,
                   const std::string& new_value) {
  if (old_value.empty()) return label + ": " + new_value;
  if (new_value.empty()) return label + ": " + old_value + " (fjernet)";
  return label + ": " + old_value + " → " + new_value;
}

}  // namespace

std::string ActionText(std::string_view action) {
  for (const Word& word : kActions)
    if (action == word.key) return word.text;
  return std::string(action);
}

std::string FieldLabel(std::string_view table, std::string_view field) {
  // Table and field are both lowercased before matching, so "BankKey" with "KeyPass" finds the
  // bankkey keypass label. A miss returns field in its own casing.
  const std::string bare = utf8::ToLower(BareTable(table));
  const std::string name = utf8::ToLower(field);
  for (const Label& label : kLabels) {
    if ((*label.table == '\0' || bare == label.table) && name == label.field) return label.text;
  }
  return std::string(field);
}

std::string DescribeChanges(std::string_view table, std::string_view changes) {
  const std::string text = utf8::Trim(changes);
  // Blank or whitespace-only changes give an empty summary, which Line then leaves off.
  if (text.empty()) return "";
  const std::optional<Json> json = Reader(text).Document();
  // Text that is not a JSON object is shown trimmed, as it was stored.
  if (!json || json->kind != Json::Kind::kObject) return text;
  std::vector<std::string> parts;
  // Table "koradmin..bankservicesettings" with {"fields":{"isactive":{"old":"0","new":"1"}}}
  // yields "Aktiv: Nei → Ja".
  if (const Json* fields = json->Find("fields"); fields && fields->kind == Json::Kind::kObject) {
    for (const auto& [name, change] : fields->members) {
      const Json* old_value = change.Find("old");
      const Json* new_value = change.Find("new");
      parts.push_back(Change(FieldLabel(table, name),
                             Shown(name, old_value ? old_value->text : ""),
                             Shown(name, new_value ? new_value->text : "")));
    }
  }
  // A fingerprint entry adds a part only when old or new is non-empty. Each side is cut by
  // ShortFingerprint and labelled through the shared "fingerprint" row.
  if (const Json* fingerprint = json->Find("fingerprint")) {
    const Json* old_value = fingerprint->Find("old");
    const Json* new_value = fingerprint->Find("new");
    const std::string before = old_value ? ShortFingerprint(old_value->text) : "";
    const std::string after = new_value ? ShortFingerprint(new_value->text) : "";
    if (!before.empty() || !after.empty())
      parts.push_back(Change(FieldLabel(table, "fingerprint"), before, after));
  }
  // Each name in the changed array is reported only as changed, with no values, under its label.
  if (const Json* changed = json->Find("changed"); changed && changed->kind == Json::Kind::kArray) {
    for (const Json& name : changed->items) parts.push_back(FieldLabel(table, name.text) + ": endret");
  }
  std::string out;
  // Parts keep the order fields, fingerprint, changed, joined by "; ".
  for (const std::string& part : parts) out += (out.empty() ? "" : "; ") + part;
  return out;
}

// Reads a UTC stamp shaped YYYY-MM-DDThh:mm:ss, with a space also accepted in place of T. It shows
// the stamp as DD.MM.YYYY hh:mm in the local time zone and ignores any text after the seconds.
std::string LocalTime(std::string_view utc) {
  std::tm tm{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const std::string text(utc);
  char separator = 0;
  // On any parse failure, a separator other than T or space, a month outside 1..12 or a day
  // outside 1..31, the input is returned unchanged.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &year, &month, &day, &separator,
                  &hour, &minute, &second) != 7 ||
      (separator != 'T' && separator != ' ') || month < 1 || month > 12 || day < 1 || day > 31)
    return text;
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads tm as UTC, whereas mktime would apply the local zone.
  const std::time_t at = timegm(&tm);
  std::tm local{};
  // tzset loads the current zone setting, since localtime_r is not required to do so itself.
  tzset();
  if (!localtime_r(&at, &local)) return text;
  char out[32];
  // strftime returns 0 when the text would not fit the 32-byte buffer; the input is then returned
  // instead.
  if (std::strftime(out, sizeof out, "%d.%m.%Y %H:%M", &local) == 0) return text;
  return out;
}

std::string Line(const RowWords& row) {
  // Builds "<time>  <person> (<workstation>)  <action>: <changes>", with two spaces between the
  // main parts. The workstation and changes parts are dropped when empty.
  std::string line = LocalTime(row.at) + "  " + Person(row.name, row.acted_by);
  if (!row.workstation.empty()) line += " (" + std::string(row.workstation) + ")";
  line += "  " + ActionText(row.action);
  const std::string what = DescribeChanges(row.table, row.changes);
  if (!what.empty()) line += ": " + what;
  return line;
}

std::string Person(std::string_view user, std::string_view acted_by) {
  // When the actor is empty or the same as the user, only the name is shown; otherwise the line
  // reads "A (av B)".
  if (acted_by.empty() || acted_by == user) return std::string(user);
  return std::string(user) + " (av " + std::string(acted_by) + ")";
}

}  // namespace platform::hostapi::trail_words
