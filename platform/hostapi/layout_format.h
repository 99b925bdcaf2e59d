#pragma once
#include <string_view>

// The host's layouts: RecordTables with a header row of attribute names and one item per
// further row, the item's name in column 1. Column 1 is headed "name", except in a form
// that has a field called "name": there it is headed "field", so that a search for that
// field in column 1 never finds the header row. What the attributes mean, by kind:
//
//   "latvx"   one data-entry form field per row: name, label, type, left, top, width,
//             height (in the data-entry control's units), column and table (where the
//             field's value is stored; empty column: shown, never stored), default,
//             readonly.
//   "latlist" one list column per row: name, label, width, column, table.
//   ""        the command layout: commands (type "command" with a numeric id) and the
//             captions and messages of a window (type "caption" or "message"), each with
//             name and label.
//
// getrecords and saverecordbysql read the table from the first row that names one; the
// fields' columns map record cells to table columns by position: field n is cell n.
namespace platform::hostapi::layout {

inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kLabel = "label";
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kLeft = "left";
inline constexpr std::string_view kTop = "top";
inline constexpr std::string_view kWidth = "width";
inline constexpr std::string_view kHeight = "height";
inline constexpr std::string_view kColumn = "column";
inline constexpr std::string_view kTable = "table";
inline constexpr std::string_view kDefault = "default";
inline constexpr std::string_view kReadOnly = "readonly";
inline constexpr std::string_view kField = "field";
inline constexpr std::string_view kId = "id";

inline constexpr std::string_view kKindForm = "latvx";
inline constexpr std::string_view kKindList = "latlist";
inline constexpr std::string_view kKindCommands = "";

// Field types of a form layout. A password field is shown masked; a browse field is a text
// with a button; check and option fields hold "-1" or "1" when set and "0" when not.
inline constexpr std::string_view kTypeText = "text";
inline constexpr std::string_view kTypePassword = "password";
inline constexpr std::string_view kTypeCheck = "check";
inline constexpr std::string_view kTypeOption = "option";
inline constexpr std::string_view kTypeButton = "button";
inline constexpr std::string_view kTypeBrowse = "browse";
inline constexpr std::string_view kTypeHidden = "hidden";
// Items of a command layout.
inline constexpr std::string_view kTypeCommand = "command";
inline constexpr std::string_view kTypeCaption = "caption";
inline constexpr std::string_view kTypeMessage = "message";

}  // namespace platform::hostapi::layout
