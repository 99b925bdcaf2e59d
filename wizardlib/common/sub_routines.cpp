/*
 * Holds the shared helpers declared in the header; template filling is the only part with several
 * steps. FillTemplate asks HoldsPlaceholder whether the given text holds each numbered
 * placeholder, then ReplacePlaceholder rewrites the working copy. StartsLongerPlaceholder keeps
 * "%1" from matching inside "%12" when a twelfth value exists. The record-table helpers share one
 * pattern: find the column in header row 1, then the row, with 0 meaning not found.
 */
#include "wizardlib/common/sub_routines.h"

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <optional>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/os/settings_store.h"
#include "platform/os/shell.h"
#include "platform/os/temp_files.h"
#include "platform/ui/desktop.h"
#include "platform/ui/form.h"

namespace wizard {

namespace {

using platform::RecordTable;
using platform::Value;

constexpr std::string_view kLineBreakMark = "\\n";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether the occurrence of placeholder number n at pos, followed by a digit, is really
// the start of a longer placeholder that has a value of its own ("%1" in "%12" with twelve
// values). With fewer than ten values no placeholder is ever taken for a longer one.
bool StartsLongerPlaceholder(std::string_view text, size_t end, size_t number, size_t count) {
  // Example with count 12: "%1" at the start of "%12" is followed by '2', so longer = 1*10+2 = 12
  // ≤ 12, and this is %12, not %1. With count 5, 12 > 5, and the occurrence counts as %1 followed
  // by a literal "2".
  if (end >= text.size() || !IsDigit(text[end])) return false;
  const size_t longer = number * 10 + static_cast<size_t>(text[end] - '0');
  return longer >= 1 && longer <= count;
}

// Positions of placeholder "%<number>" in the text, left to right.
bool HoldsPlaceholder(std::string_view text, std::string_view placeholder, size_t number,
                      size_t count) {
  for (size_t pos = text.find(placeholder); pos != std::string_view::npos;
       pos = text.find(placeholder, pos + 1)) {
    if (!StartsLongerPlaceholder(text, pos + placeholder.size(), number, count)) return true;
  }
  return false;
}

std::string ReplacePlaceholder(std::string_view text, std::string_view placeholder, size_t number,
                               size_t count, std::string_view value) {
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t pos = text.find(placeholder); pos != std::string_view::npos;
       pos = text.find(placeholder, pos + 1)) {
    // The text before a skipped occurrence is not copied yet. from stays put, so that text is
    // appended with the next real match or with the tail.
    if (StartsLongerPlaceholder(text, pos + placeholder.size(), number, count)) continue;
    out.append(text.substr(from, pos - from));
    out.append(value);
    from = pos + placeholder.size();
    // Resumes the search right after the placeholder just replaced, since the loop's pos + 1 then
    // equals from. The inserted value sits in out and is never rescanned.
    pos = from - 1;
  }
  out.append(text.substr(from));
  return out;
}

// Byte offset just after the match of needle that begins at start: the match has as
// many characters as the needle.
size_t MatchEnd(std::string_view text, size_t start, std::string_view needle) {
  size_t i = start;
  for (size_t j = 0; j < needle.size() && i < text.size();) {
    // Each pass steps one character in both strings. A case-insensitive match whose characters
    // have other byte lengths in the text still ends at the right byte.
    platform::utf8::Decode(needle, j);
    platform::utf8::Decode(text, i);
  }
  return i;
}

}  // namespace

std::string FillTemplate(std::string_view text, const Value::Array& values) {
  std::string work = platform::utf8::ReplaceAll(text, kLineBreakMark, "\r\n");
  const size_t count = values.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string placeholder = "%" + std::to_string(i + 1);
    // Tested on the original text but applied to work. With values {"%2", "x"}, "%1 %2" becomes
    // "%2 %2" and then "x x".
    if (!HoldsPlaceholder(text, placeholder, i + 1, count)) continue;
    work = ReplacePlaceholder(work, placeholder, i + 1, count, values[i].ToText());
  }
  return work;
}

std::string FillTemplate(std::string_view text, const Value& values) {
  if (!values.IsArray()) throw platform::ComError(platform::kErrTypeMismatch, "Type mismatch");
  return FillTemplate(text, values.AsArray());
}

std::string FillMessage(std::string_view /*key*/, std::string_view text, std::string_view value1,
                        std::string_view value2) {
  // This is plain replacement with no longer-placeholder check, so "%1" inside "%12" is filled
  // too. An empty value leaves its placeholder in the text.
  std::string work = platform::utf8::ReplaceAll(text, kLineBreakMark, "\r");
  if (!value1.empty()) work = platform::utf8::ReplaceAll(work, "%1", value1);
  if (!value2.empty()) work = platform::utf8::ReplaceAll(work, "%2", value2);
  return work;
}

std::string TextBetween(std::string_view text, std::string_view start_marker,
                        std::string_view end_marker) {
  if (text.empty()) return "";
  const size_t start = platform::utf8::FindIgnoreCase(text, start_marker);
  if (start == std::string_view::npos) return "";
  const size_t after = MatchEnd(text, start, start_marker);
  const size_t end = platform::utf8::FindIgnoreCase(text, end_marker, after);
  if (end == std::string_view::npos) return "";
  return std::string(text.substr(after, end - after));
}

platform::Currency SafeCur(const Value& value, const platform::RegionalSettings& rs) {
  return value.ToCurrency(rs).value_or(platform::Currency());
}

int16_t SafeInt(const Value& value, const platform::RegionalSettings& rs) {
  return value.ToInt16(rs).value_or(0);
}

int32_t SafeLng(const Value& value, const platform::RegionalSettings& rs) {
  return value.ToInt32(rs).value_or(0);
}

std::string FieldText(std::string_view column_name, int32_t row, const RecordTable& table) {
  const int32_t column = table.FindColumn(column_name, 1, 1);
  return column > 0 ? table.TextArray(column, row) : std::string();
}

int32_t FindKeyRow(std::string_view key_column, std::string_view key, const RecordTable& table) {
  const int32_t column = table.FindColumn(key_column, 1, 1);
  return column > 0 ? table.FindRow(key, 1, column) : 0;
}

std::string LookupText(std::string_view key_column, std::string_view key,
                       std::string_view value_column, const RecordTable& table) {
  const int32_t key_col = table.FindColumn(key_column, 1, 1);
  // Each lookup stops at the first 0, so a missing key column never leads to a row search.
  if (key_col == 0) return "";
  const int32_t row = table.FindRow(key, 1, key_col);
  if (row == 0) return "";
  const int32_t value_col = table.FindColumn(value_column, 1, 1);
  if (value_col == 0) return "";
  return table.TextArray(value_col, row);
}

std::string LabelText(std::string_view key, const RecordTable& table,
                      std::string_view default_text) {
  const std::string text = LookupText("name", key, "label", table);
  if (text.empty()) return std::string(default_text);
  // Only a stored label has its marks turned into CR; the default text is returned as given.
  return platform::utf8::ReplaceAll(text, kLineBreakMark, "\r");
}

std::string PathPart(std::string_view path, bool want_file) {
  const size_t slash = path.rfind('/');
  // For "/a/b.txt" the parts are "b.txt" and "/a"; for "/x" the folder part is "".
  if (slash == std::string_view::npos) return "";
  return std::string(want_file ? path.substr(slash + 1) : path.substr(0, slash));
}

std::string FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  // Unlike PathPart, the slash is kept: "/a/b.txt" gives "/a/", so a file name can be appended
  // straight to it.
  return std::string(path.substr(0, slash + 1));
}

bool PathExists(std::string_view path) {
  // A path with an embedded NUL would be cut short by c_str and stat a different path, so it is
  // refused first.
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  struct stat st {};
  return ::stat(std::string(path).c_str(), &st) == 0;
}

void CenterForm(platform::ui::Form& form) {
  const platform::ui::Desktop& desktop = platform::ui::GetDesktop();
  // Example: a screen 15360 wide and a form 6000 wide give left (15360 - 6000) / 2 = 4680.
  form.SetLeft((desktop.ScreenWidth() - form.Width()) / 2);
  form.SetTop((desktop.ScreenHeight() - form.Height()) / 2);
}

void RestoreWindowPlacement(platform::ui::Form& form, std::string_view application) {
  const platform::os::SettingsStore store = platform::os::SettingsStore::ForCurrentUser();
  // Each value is applied before the next is read: a bad one later leaves the earlier ones set.
  auto restore = [&](std::string_view key, void (platform::ui::Form::*set)(float)) {
    const std::optional<std::string> stored = store.Find(application, "wsize", key);
    if (!stored) return;
    const std::optional<double> number = platform::ParseNumber(*stored);
    if (!number) throw platform::ComError(platform::kErrTypeMismatch, "Type mismatch");
    // A value that is not finite, or is beyond FLT_MAX, cannot be held by the float the setter
    // takes. It raises Overflow instead of being cast.
    if (!std::isfinite(*number) || std::fabs(*number) > FLT_MAX) {
      throw platform::ComError(platform::kErrOverflow, "Overflow");
    }
    (form.*set)(static_cast<float>(*number));
  };
  // The order is left, top, width, height. Once one value raises, the later keys are not read.
  restore("left", &platform::ui::Form::SetLeft);
  restore("top", &platform::ui::Form::SetTop);
  restore("width", &platform::ui::Form::SetWidth);
  restore("height", &platform::ui::Form::SetHeight);
}

std::string TempFolder() {
  return platform::os::TempFolder();
}

std::string TempFileName(std::string_view prefix) {
  std::string path = platform::os::TempFileName(TempFolder(), prefix);
  // Anything from the first NUL on is dropped before the surrounding whitespace is trimmed.
  const size_t zero = path.find('\0');
  if (zero != std::string::npos) path.resize(zero);
  return platform::utf8::Trim(path);
}

void OpenDocument(std::string_view path, int32_t /*owner_hwnd*/) {
  const platform::os::Shell shell = platform::os::Shell::FromSettings();
  // Only a missing association leads to the fallback viewer; any other result of Execute is
  // ignored.
  if (shell.Execute(path, "open") == platform::os::kShellNoAssociation) {
    shell.OpenInFallbackViewer(path);  // a failure to start it passes silently
  }
}

}  // namespace wizard
