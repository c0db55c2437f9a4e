# Our own code is compiled with these warnings; third-party headers come in as
# system headers and are not held to them. Warnings become errors only when
# TARVEX_WERROR asks for it (the test command turns it on): a user or packager
# building with another compiler or optimisation level gets warnings, not a
# failed build.
option(TARVEX_WERROR "Treat warnings in our own code as errors" OFF)

add_library(tarvex_warnings INTERFACE)
target_compile_options(tarvex_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Woverloaded-virtual -Wnull-dereference $<$<BOOL:${TARVEX_WERROR}>:-Werror>)
