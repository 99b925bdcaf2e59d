#pragma once
#include <cstdint>
#include <string>

namespace wizard {

// The shell's special folder of that number, without a trailing "/"; "" for a folder this
// platform does not have. 5 is the user's documents: the XDG documents folder when it is
// set and exists, else ~/Documents when it exists, else the home folder.
inline constexpr int32_t kFolderPersonal = 5;
std::string tGetSpecialFolder(int32_t number);

}  // namespace wizard
