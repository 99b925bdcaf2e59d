#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/com/object.h"
#include "wizardlib/common/outcome.h"

namespace platform {
class RecordTable;
}

// The row work both kinds of agreement share: a record saved by its form layout, and a
// password kept encrypted in a column of its row. Table and column are the module's own
// names, never input; every value travels bound.
namespace wizard::agreement_rows {

// Saves the record into the table (inserted when id is 0): kDone with the row's id, the
// new one for a row saved the first time; kFailed with the host's message as detail.
Outcome<Ending, int32_t> Save(const platform::ObjectRef& session, const platform::RecordTable& form_layout,
                              const platform::RecordTable& values, const char* table, int32_t id);

// Empties the cells of the fields of these names in row 1 of the values: what a record
// must never carry into its table.
void ClearFields(const platform::RecordTable& form_layout, platform::RecordTable& values,
                 std::initializer_list<const char*> names);

// Where a password is kept, bound to it when it is encrypted: a value copied to another
// row, column or table does not open there. Values encrypted before they were bound still
// open, and are bound when they are stored again.
std::string PasswordPlace(const char* table, const char* column, int32_t id);

// The password stored in the column of the row, in plain text; "" when none is stored.
// Raises when the stored text cannot be decrypted.
std::string Password(const platform::ObjectRef& session, const char* table, const char* column, int32_t id);

// The password as it is stored in the column of the row: encrypted.
std::string SealedPassword(const char* table, const char* column, int32_t id, std::string_view password);

// Stores the password encrypted in the column of the row; false when the host refused.
bool StorePassword(const platform::ObjectRef& session, const char* table, const char* column, int32_t id,
                   std::string_view password);

}  // namespace wizard::agreement_rows
