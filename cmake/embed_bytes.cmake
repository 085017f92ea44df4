# Writes a file's bytes as a C++ array: cmake -DINPUT=<file> -DOUTPUT=<.cpp> -DNAME=<symbol> -P embed_bytes.cmake
# The symbol lands in namespace durnavel::embedded as `NAME` (the bytes) and `NAME_size`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\nnamespace durnavel::embedded {\n\nextern const unsigned char ${NAME}[] = {\n  ${bytes}\n};\nextern const std::size_t ${NAME}_size = ${size};\n\n}  // namespace durnavel::embedded\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
