# Writes IN as a C++ byte array with an accessor named after IDENT into OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}
"#include <string_view>\n"
"static const unsigned char kData[] = {${bytes} 0x00};\n"
"std::string_view finora_resource_${IDENT}() {\n"
"  return std::string_view(reinterpret_cast<const char*>(kData), ${size});\n"
"}\n")
