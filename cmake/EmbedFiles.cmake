# Compiles files into a target as byte arrays. Each file F becomes a function
#   std::string_view finora_resource_<name>()  (name: F's file name, non-alnum -> _)
# declared in the generated header <target>_resources.h.
function(finora_embed_files target)
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  file(MAKE_DIRECTORY ${gen_dir})
  set(header ${gen_dir}/${target}_resources.h)
  set(decls "#pragma once\n#include <string_view>\n")
  set(gen_sources "")
  foreach(file IN LISTS ARGN)
    get_filename_component(fname ${file} NAME)
    string(MAKE_C_IDENTIFIER ${fname} ident)
    set(out ${gen_dir}/${ident}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DIDENT=${ident}
              -P ${PROJECT_SOURCE_DIR}/cmake/EmbedOne.cmake
      DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedOne.cmake
      VERBATIM)
    list(APPEND gen_sources ${out})
    string(APPEND decls "std::string_view finora_resource_${ident}();\n")
  endforeach()
  file(WRITE ${header}.tmp "${decls}")
  configure_file(${header}.tmp ${header} COPYONLY)
  target_sources(${target} PRIVATE ${gen_sources})
  target_include_directories(${target} PUBLIC ${gen_dir})
endfunction()
