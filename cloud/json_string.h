#pragma once
#include <string>
#include <string_view>

// Writing JSON: the requests that the wizard and the dashboard send to the cloud service.
namespace cloud {

// The text as the content of a JSON string: quotation mark, backslash and control
// characters escaped, everything else as it stands. A value the user typed can then
// neither end its string early nor add members to the request.
std::string JsonStringContent(std::string_view text);

}  // namespace cloud
