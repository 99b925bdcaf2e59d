#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"
#include "platform/core/value.h"

// The host's audit trail (progid::kAuditTrail): who changed which agreement, when, from
// which workstation and what, in koradmin..audit. Each row is sealed with an HMAC over the
// row before it and its own content, so that a row edited, removed or moved in the database
// breaks the chain for anyone who lacks the installation's secret.
namespace platform::hostapi {

// The actions a row records.
namespace audit_action {
inline constexpr const char* kCreated = "created";
inline constexpr const char* kSaved = "saved";
inline constexpr const char* kDeleted = "deleted";
inline constexpr const char* kKeysGenerated = "keys generated";
inline constexpr const char* kKeyImported = "key imported";
inline constexpr const char* kKeyExported = "key exported";
inline constexpr const char* kKeyPasswordChanged = "key password changed";
inline constexpr const char* kAgreementPasswordChanged = "agreement password changed";
inline constexpr const char* kSentToNets = "agreement sent to Nets";
inline constexpr const char* kDocumentFetched = "document fetched";
// The host's users and the trail itself (table koradmin..users, id the user's).
inline constexpr const char* kUserAdded = "user added";
inline constexpr const char* kRoleChanged = "role changed";
inline constexpr const char* kUserRemoved = "user removed";
// An administrator accepted a trail found cut or rolled back (finora-host audit --accept-reset).
inline constexpr const char* kResetAccepted = "trail reset accepted";
}  // namespace audit_action

class FINORA_API AuditTrail : public com::Object {
 public:
  ~AuditTrail() override;

  virtual void us(ObjectRef session) = 0;
  // Appends a row for the session's user and workstation: the action (audit_action), the
  // agreement's table ("koradmin..bankkey") and id, and what changed as a JSON object
  // (AuditChanges makes it). Inside the session's open transaction it is part of that
  // transaction, written or undone with the change; without one it is written at once.
  // Returns the row's id. Raises ComError when the session has no known user, when the
  // changes are no JSON object or hold a secret (a private key, or a password field with
  // its values), or when the row cannot be written: the caller's change must then not be
  // committed.
  virtual int32_t Append(std::string_view action, std::string_view table, const Value& agreement_id,
                         std::string_view changes) = 0;
  // The rows of one agreement, oldest first, as the text of a RecordTable with a header
  // row: "tid" (UTC), "bruker", "arbeidsstasjon", "handling", "endringer", then "navn" (the
  // user's full name), "utført_av" (the person who really acted, when another) and
  // "konto" (a remittance agreement's account number).
  virtual std::string History(std::string_view table, const Value& agreement_id) = 0;
  // "" while the trail holds against the position this workstation remembers; else what a
  // person is told: the trail is cut or rolled back, and nothing is written until an
  // administrator accepts it.
  virtual std::string CutText() = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

// What changed, as AuditTrail::Append takes it:
//   {"fields":{"name":{"old":"A","new":"B"}},"fingerprint":{"old":"..","new":".."},
//    "changed":["keypass"]}
// Plain fields with their values, a public key by its fingerprint, a password or key only
// as changed: never the secret itself.
class AuditChanges {
 public:
  // A plain field; nothing when old and new are the same.
  AuditChanges& Field(std::string_view name, std::string_view old_value,
                      std::string_view new_value) {
    if (old_value == new_value) return *this;
    m_fields += std::string(m_fields.empty() ? "" : ",") + Quoted(name) + ":{\"old\":" +
                Quoted(old_value) + ",\"new\":" + Quoted(new_value) + "}";
    return *this;
  }
  // The public key's fingerprints before and after ("" for none).
  AuditChanges& Fingerprints(std::string_view old_fingerprint, std::string_view new_fingerprint) {
    m_fingerprint = "{\"old\":" + Quoted(old_fingerprint) + ",\"new\":" +
                    Quoted(new_fingerprint) + "}";
    return *this;
  }
  // A password or key that changed, by its name alone.
  AuditChanges& Changed(std::string_view name) {
    m_changed += std::string(m_changed.empty() ? "" : ",") + Quoted(name);
    return *this;
  }
  bool Empty() const { return m_fields.empty() && m_fingerprint.empty() && m_changed.empty(); }
  std::string Json() const {
    std::string json = "{";
    auto add = [&](const char* key, const std::string& value) {
      if (value.empty()) return;
      json += std::string(json.size() > 1 ? "," : "") + "\"" + key + "\":" + value;
    };
    add("fields", m_fields.empty() ? "" : "{" + m_fields + "}");
    add("fingerprint", m_fingerprint);
    add("changed", m_changed.empty() ? "" : "[" + m_changed + "]");
    return json + "}";
  }

  static std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (u < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[u >> 4];
        out += kHex[u & 15];
      } else {
        out += c;
      }
    }
    return out + "\"";
  }

 private:
  std::string m_fields;
  std::string m_fingerprint;
  std::string m_changed;
};

}  // namespace platform::hostapi
