# Turns one file into a C++ source that defines its bytes as an array.
# Run as: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<identifier> -P embed_file.cmake
# Defines, in namespace Vexa::resources::detail:
#   extern const std::uint8_t <SYMBOL>[];      the file's bytes
#   extern const std::size_t <SYMBOL>_size;    their count
# An empty or missing input stops the build with a message: a resource is never silently blank.

foreach(var INPUT OUTPUT SYMBOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_file.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "embed_file.cmake: no such file: ${INPUT}")
endif()

file(SIZE "${INPUT}" byte_count)
if(byte_count EQUAL 0)
  message(FATAL_ERROR "embed_file.cmake: file is empty: ${INPUT}")
endif()

file(READ "${INPUT}" hex HEX)
# Sixteen bytes per line, then "0xNN," per byte (CMake's regex has no {n} counts).
string(REPEAT "[0-9a-f]" 32 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")

get_filename_component(input_name "${INPUT}" NAME)
set(text "// Generated at build time from ${input_name}; do not edit.
#include <cstddef>
#include <cstdint>

namespace Vexa::resources::detail {

extern const std::uint8_t ${SYMBOL}[] = {
${bytes}
};
extern const std::size_t ${SYMBOL}_size = ${byte_count};

}  // namespace Vexa::resources::detail
")

# Write through a temporary and copy only on change, so an unchanged input does not
# force a recompile of the array.
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
