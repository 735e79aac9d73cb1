# Writes the kernel sources NAMES (comma-separated, each DIR/<name>.glsl) into OUT as
# string constants of zorva::gpu::shaders.
string(REPLACE "," ";" names "${NAMES}")
set(text "// Generated from libs/gpu/shaders at build time.\n#include <string_view>\n\nnamespace zorva::gpu::shaders {\n")
foreach(name IN LISTS names)
  file(READ "${DIR}/${name}.glsl" body)
  string(APPEND text "extern const std::string_view ${name};\nconst std::string_view ${name} = R\"glsl(${body})glsl\";\n")
endforeach()
string(APPEND text "}  // namespace zorva::gpu::shaders\n")
file(WRITE "${OUT}" "${text}")
