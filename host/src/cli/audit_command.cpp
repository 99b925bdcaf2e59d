// finora-host audit: the trail of changes, for a person in the words of Historikk and for a
// program as JSON; --verify checks the chain and the position this prefix remembers.
#include "host/src/cli/audit_command.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/src/cli/host_prefix.h"
#include "host/src/cli/options.h"
#include "host/src/components/audit_trail.h"
#include "host/src/session/host_session.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/hostapi/audit_trail.h"
#include "platform/hostapi/trail_words.h"
#include "platform/hostapi/user_rights.h"

namespace host::cli {

namespace {

using platform::ComError;
using platform::hostapi::AuditChanges;
namespace words = platform::hostapi::trail_words;

// Table names as the audit rows record them; IsTable compares them without letter case.
constexpr const char* kComTable = "koradmin..bankkey";
constexpr const char* kRemTable = "koradmin..bankservicesettings";

[[noreturn]] void Refuse(const std::string& text) {
  throw ComError(platform::kErrInvalidProcedureCall, text);
}

// The parsed audit options; accept_reset wins over verify, and both win over listing.
struct AuditQuery {
  std::string agreement;
  std::string since;
  bool json = false;
  bool verify = false;
  bool accept_reset = false;
};

// Checks only the YYYY-MM-DD shape with digits in place, so 2026-13-45 passes. The value is used
// only as text to compare with row times.
bool IsDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The 15-digit limit keeps std::stoll in range: 999999999999999 is far below the int64 limit of
// about 9.2e18.
bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 15) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsTable(const AuditRow& row, const char* table) {
  return platform::utf8::EqualsIgnoreCase(row.table_name, table);
}

// kom:N (a communication agreement), rem:N or rem:ACCOUNT (a remittance agreement, by id
// or by its account number, a deleted one's too), or N alone when only one list has it.
std::vector<AuditRow> RowsOf(Database& db, const std::string& agreement, std::string_view since) {
  const std::string usage =
      "Skriv avtalen som kom:ID (kommunikasjonsavtale) eller rem:ID / rem:KONTONUMMER "
      "(remitteringsavtale), for eksempel --agreement kom:1 eller --agreement "
      "rem:15031234562.";
  const size_t colon = agreement.find(':');
  const std::string list = colon == std::string::npos ? "" : agreement.substr(0, colon);
  const std::string id = colon == std::string::npos ? agreement : agreement.substr(colon + 1);
  // With no colon the whole text is the id and list stays empty. Input such as kom:abc, x:1 or an
  // id of more than 15 digits is refused with the usage text.
  if (!AllDigits(id) || (colon != std::string::npos && list != "kom" && list != "rem"))
    Refuse("«" + agreement + "» er ingen avtale. " + usage);
  std::vector<AuditRow> rows;
  // An 11-digit rem: id is read as an account number, so rem:15031234562 reads by account while
  // rem:42 reads by agreement id. Without a prefix, even 11 digits are looked up as an id in both
  // tables.
  if (list == "rem" && id.size() == 11) {
    rows = ReadAuditRowsOfAccount(db, id);
  } else {
    const int64_t number = std::stoll(id);
    auto of = [&](const char* table) { return ReadAuditRows(db, number, "", table); };
    if (list == "kom") {
      rows = of(kComTable);
    } else if (list == "rem") {
      rows = of(kRemTable);
    } else {
      auto com = of(kComTable);
      auto rem = of(kRemTable);
      // A bare id found in both tables is ambiguous and refused. Found in one table, that table's
      // rows are used; found in neither, the result is empty.
      if (!com.empty() && !rem.empty()) {
        Refuse("Id " + id + " finnes både som kommunikasjonsavtale og som remitteringsavtale. "
               "Skriv kom:" + id + " eller rem:" + id + ".");
      }
      rows = com.empty() ? std::move(rem) : std::move(com);
    }
  }
  // Rows are filtered by comparing each row's time with the date as text, so a time that sorts
  // before the date is dropped.
  if (!since.empty()) std::erase_if(rows, [&](const AuditRow& row) { return row.at < since; });
  return rows;
}

// The agreement a row belongs to, as --agreement names it.
std::string AgreementTag(const AuditRow& row) {
  // Rows of other tables get no tag. A remittance row is tagged with its account when it has one,
  // so the tag can be passed back to --agreement.
  if (IsTable(row, kComTable)) return "kom:" + std::to_string(row.agreement_id);
  if (IsTable(row, kRemTable))
    return "rem:" + (row.account.empty() ? std::to_string(row.agreement_id) : row.account);
  return "";
}

// The chain is checked first, and the remembered position only after the chain holds. Only a fully
// passing check moves the remembered position forward to the current end, so a failure leaves it
// where it was. Any fault gives exit code 1.
int Verify(Session& session) {
  Database& db = session.database();
  const std::string& key = AuditKey(session);
  if (const auto fault = VerifyAuditTrail(db, key)) {
    std::cout << "Historikken er ikke til å stole på: " << fault->why << ".\n";
    return 1;
  }
  if (const auto cut = CheckTrailPosition(db, key, session.config().prefix)) {
    std::cout << "Historikken er kuttet eller satt tilbake: denne maskinen husker "
              << PositionText(cut->remembered) << ", men " << cut->found
              << ". En administrator som har kontrollert det, godtar det med: finora-host "
                 "audit --accept-reset\n";
    return 1;
  }
  const TrailPosition end = TrailEnd(db);
  RememberTrailPosition(session.config().prefix, end);
  std::cout << "Historikken er i orden: " << end.last_id << (end.last_id == 1 ? " rad" : " rader")
            << ", ingen endret, fjernet eller flyttet, og ingen kuttet bort (kontrollert "
               "til "
            << PositionText(end) << ").\n";
  return 0;
}

int AcceptReset(Session& session) {
  // Checked here before AcceptTrailReset runs. A user with an id is told their role; a user
  // without one gets the session's own refusal text.
  if (session.user().role != platform::hostapi::role::kAdmin)
    Refuse("Bare en administrator kan godta et brudd i historikken; " +
           (session.user().id > 0 ? "du har rollen «" + session.user().role + "»."
                                  : session.user_refusal()));
  const auto accepted = AcceptTrailReset(session);
  // Finding no cut is not a failure, so the exit code is 0.
  if (!accepted) {
    std::cout << "Historikken er ikke kuttet eller satt tilbake; det er ingenting å godta.\n";
    return 0;
  }
  const TrailCut* cut = &accepted->cut;
  const TrailPosition& found = accepted->found;
  std::cout << "Bruddet i historikken er godtatt og står i historikken: denne maskinen husket "
            << PositionText(cut->remembered) << ", men " << cut->found
            << ". Historikken fortsetter fra " << PositionText(found) << ".\n";
  return 0;
}

int Audit(const Options& options, const AuditQuery& query) {
  const HostConfig config = ConfigOf(options);
  RequireHost(config);
  auto session = Session::Open(config);
  // Every mode, verify and accept-reset included, needs a known user.
  if (session->user().id <= 0) Refuse("Du kan ikke lese historikken. " + session->user_refusal());
  if (query.accept_reset) return AcceptReset(*session);
  if (query.verify) return Verify(*session);
  // The date is checked only for listing, after the verify and accept-reset modes have already
  // returned.
  if (!query.since.empty() && !IsDate(query.since))
    Refuse("Skriv datoen som ÅÅÅÅ-MM-DD, for eksempel 2026-01-31.");
  Database& db = session->database();
  const std::vector<AuditRow> rows = query.agreement.empty()
                                         ? ReadAuditRows(db, std::nullopt, query.since)
                                         : RowsOf(db, query.agreement, query.since);
  if (query.json) {
    std::cout << "[";
    bool first = true;
    for (const AuditRow& row : rows) {
      // Text fields go through Quoted, but changes is written unquoted, so its own text becomes
      // the JSON value.
      std::cout << (first ? "\n" : ",\n") << "{\"id\":" << row.id
                << ",\"time\":" << AuditChanges::Quoted(row.at) << ",\"user_id\":" << row.user_id
                << ",\"user\":" << AuditChanges::Quoted(row.user_name)
                << ",\"workstation\":" << AuditChanges::Quoted(row.workstation)
                << ",\"action\":" << AuditChanges::Quoted(row.action)
                << ",\"table\":" << AuditChanges::Quoted(row.table_name)
                << ",\"agreement_id\":" << row.agreement_id << ",\"changes\":" << row.changes
                << ",\"acted_by\":" << AuditChanges::Quoted(row.acted_by)
                << ",\"db_login\":" << AuditChanges::Quoted(row.db_login)
                << ",\"account\":" << AuditChanges::Quoted(row.account) << "}";
      first = false;
    }
    // An empty list prints as [].
    std::cout << (first ? "]\n" : "\n]\n");
    return 0;
  }
  if (rows.empty()) {
    std::cout << (query.agreement.empty() ? "Historikken har ingen rader ennå.\n"
                                          : std::string(words::kNoRows) + "\n");
    return 0;
  }
  for (const AuditRow& row : rows) {
    const std::string name = UserFullName(db, row.user_id, row.user_name);
    // Without --agreement the rows of all agreements are mixed, so each line is prefixed with its
    // agreement's tag.
    const std::string tag = query.agreement.empty() ? AgreementTag(row) : "";
    std::cout << (tag.empty() ? "" : tag + "  ")
              << words::Line({row.at, name, row.acted_by, row.workstation, row.action,
                              row.table_name, row.changes})
              << "\n";
  }
  return 0;
}

}  // namespace

void AddAuditCommand(CLI::App& app, Options& options) {
  // Shared, so the parsed values outlive this function and the callback can read them. options is
  // captured by reference and must outlive the app.
  auto query = std::make_shared<AuditQuery>();
  auto* audit = app.add_subcommand(
      "audit",
      "Print the trail of changes (Historikk), oldest first, one line a change in local time; "
      "--verify checks that no row was changed, removed or moved and that the trail is not "
      "shorter than this machine remembers (exit code 1 naming what does not hold)");
  audit->add_option("--agreement", query->agreement,
                    "Only the rows of one agreement: kom:ID (communication), rem:ID or "
                    "rem:ACCOUNT (remittance, a deleted one's too); ID alone when only one "
                    "list has it");
  audit->add_option("--since", query->since, "Only the rows from this date on (YYYY-MM-DD, UTC)");
  audit->add_flag("--json", query->json, "As a JSON array (times in UTC), oldest first");
  audit->add_flag("--verify", query->verify, "Check the whole chain and the remembered position");
  audit->add_flag("--accept-reset", query->accept_reset,
                  "Accept a trail found cut or rolled back (an administrator, after checking "
                  "it): recorded as a row of its own, and every workstation goes on from it");
  audit->callback([&options, query] { Guarded(options, [&] { return Audit(options, *query); }); });
}

}  // namespace host::cli
