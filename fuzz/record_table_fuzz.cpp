// Reads arbitrary text as a table. Any text must either give a table whose text form reads
// back to the same table, or be refused with a ComError that leaves the table as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/com_error.h"
#include "platform/table/record_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  platform::RecordTable table;
  table.TextArray(2, 2, "before");
  const platform::RecordTable before = table;
  try {
    table.TableText(text);
  } catch (const platform::ComError&) {
    if (!(table == before)) __builtin_trap();
    return 0;
  }

  const std::string written = table.TableText();
  platform::RecordTable back;
  back.TableText(written);  // a refusal here escapes and is a finding
  if (!(back == table) || back.TableText() != written) __builtin_trap();
  return 0;
}
