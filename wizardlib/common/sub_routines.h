#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/currency.h"
#include "platform/core/regional_settings.h"
#include "platform/core/value.h"
#include "platform/table/record_table.h"

namespace platform::ui {
class Form;
}

// The small routines every form of the wizard library uses: text templates, tolerant
// number conversions, fields of record tables by name, paths, window placement,
// temporary files and handing documents to the shell. Only PathExists, the temporary
// files and the settings touch the machine.
//
// Paths use "/" as their separator on this platform: PathPart, FolderOf and TempFolder
// split and end on "/" where the Windows build used a backslash.
namespace wizard {

// Fills "%1", "%2", ... with the text of value 0, 1, ... after turning each line-break
// mark (backslash, "n") into CR LF. A placeholder is filled only when the template as
// given holds it, so a value that holds a later placeholder's text is filled too. A
// placeholder followed by a further digit is a longer one ("%1" is not the start of
// "%10"). Values go in verbatim; placeholders without a value stay.
std::string FillTemplate(std::string_view text, const platform::Value::Array& values);
// The same with a value that must hold an array; raises a type mismatch otherwise.
std::string FillTemplate(std::string_view text, const platform::Value& values);

// Line-break marks to CR alone; then "%1" and "%2" filled, each only when its value is not
// empty. The key only names the message at the call site.
std::string FillMessage(std::string_view key, std::string_view text, std::string_view value1,
                        std::string_view value2);

// The text between the first start marker and the first end marker after it, both found
// in any letter case; "" when either is missing.
std::string TextBetween(std::string_view text, std::string_view start_marker,
                        std::string_view end_marker);

// Conversions that never raise: 0 for null, unreadable text or a result out of range.
// Text is read by the regional settings; whole numbers round an exact half to even.
platform::Currency SafeCur(const platform::Value& value, const platform::RegionalSettings& rs =
                                                             platform::RegionalSettings::Current());
int16_t SafeInt(const platform::Value& value,
                const platform::RegionalSettings& rs = platform::RegionalSettings::Current());
int32_t SafeLng(const platform::Value& value,
                const platform::RegionalSettings& rs = platform::RegionalSettings::Current());

// The cell of a record in the column whose header (row 1) is the name; "" when there is
// no such column. The table's searches ignore letter case.
std::string FieldText(std::string_view column_name, int32_t row,
                      const platform::RecordTable& table);
// The first row whose cell in the named column is the key; 0 when the column or the row
// is missing.
int32_t FindKeyRow(std::string_view key_column, std::string_view key,
                   const platform::RecordTable& table);
// The value column's cell in the key's row; "" when anything is missing.
std::string LookupText(std::string_view key_column, std::string_view key,
                       std::string_view value_column, const platform::RecordTable& table);
// The "label" of the row whose "name" is the key, with line-break marks turned into CR;
// the default text unchanged when there is none or it is empty.
std::string LabelText(std::string_view key, const platform::RecordTable& table,
                      std::string_view default_text);

// Splits at the last "/": the part after it (want_file) or before it; "" without one.
std::string PathPart(std::string_view path, bool want_file);
// Everything up to and including the last "/"; "" without one.
std::string FolderOf(std::string_view path);
// True when the file or folder exists and can be looked at; never raises.
bool PathExists(std::string_view path);

// Centres the form on the primary screen of the current desktop.
void CenterForm(platform::ui::Form& form);
// Reads "left", "top", "width" and "height" of section "wsize" of the application from the
// per-user settings store and applies each at once; what is not stored stays. A stored
// text that is not a number raises a type mismatch; the values applied before stay.
void RestoreWindowPlacement(platform::ui::Form& form, std::string_view application);

// The user's temporary folder ending in "/".
std::string TempFolder();
// A new, empty file in the temporary folder named from the first three characters of
// the prefix; its path, or "" when none could be made.
std::string TempFileName(std::string_view prefix);

// Opens a document with the program chosen for it. A file whose type no program claims
// is opened in the fallback viewer, with the path as that program's own argument.
// Failures pass silently. The owner window is not used on this platform.
void OpenDocument(std::string_view path, int32_t owner_hwnd);

}  // namespace wizard
