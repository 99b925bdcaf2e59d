#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/table/record_table.h"

namespace host {

// A module's patch file (".ptx"), UTF-8 text of lines:
//   # comment
//   name = value                      a property, such as version, modelname, modelfile1
//   layout <name> [latvx|latlist]     a layout (no kind: the command layout), then
//   name | label | ...                its header row of attribute names,
//   ...                               one row per item, cells separated by "|"
//   end
// Blank lines and comments may stand anywhere; cells are trimmed and cannot hold "|".
struct PatchLayout {
  std::string name;
  std::string kind;
  platform::RecordTable table;
};

struct PatchFile {
  std::vector<std::pair<std::string, std::string>> properties;  // in file order
  std::vector<PatchLayout> layouts;

  // A property by name, compared without regard to case.
  std::optional<std::string> Property(std::string_view name) const;

  // Raises ComError (kErrInvalidData) naming the file and line of the first fault.
  static PatchFile Parse(std::string_view text, std::string_view file_name);
};

}  // namespace host
