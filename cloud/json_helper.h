#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/json.h"
#include "platform/com/object.h"
#include "platform/core/regional_settings.h"
#include "platform/table/record_table.h"

namespace cloud {

// Turns a JSON reply of the cloud service into a RecordTable: a header row of member
// names in order of first appearance, then one row per record, every cell a text.
// Also serves the forms' outside JSON helper (Kor24DocLib.JSonHelper) through Invoke:
// members JsonToTable and m_error.
class JSonHelper : public platform::com::Object {
 public:
  // The forms call JsonToTable with the text alone. With the flag on, a reply of the
  // shape {"success": true, "data": ...} gives the table of its data, a failure reply
  // gives no table and its message, and any other reply is converted whole.
  static constexpr bool kDefaultUseSuccess = true;

  // No table (a null reference) when the reply reports failure or its data cannot be
  // reached; m_error then says why. Text that is no JSON object or list gives an
  // empty table.
  platform::RecordTableRef JsonToTable(std::string_view json, bool use_success = kDefaultUseSuccess);

  // Doubles are written in these settings; RegionalSettings::Current() when none are set.
  void UseRegionalSettings(platform::RegionalSettings settings) { m_regional = std::move(settings); }

  std::string m_error;

  platform::Value Invoke(std::string_view member, platform::com::InvokeKind kind,
                         std::vector<platform::Value>& args) override;

 private:
  static JsonValue GetProp(const JsonValue& value, std::string_view name);
  void SetError(std::string_view procedure, std::string_view description, bool raw);

  std::optional<platform::RegionalSettings> m_regional;
};

}  // namespace cloud
