# The version header, generated from project(... VERSION ...), for the programs'
# --version, the panel's title and anything else that shows the version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/TarvexVersion.h.in
  ${PROJECT_BINARY_DIR}/generated/TarvexVersion.h @ONLY)
add_library(tarvex_version INTERFACE)
target_include_directories(tarvex_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
