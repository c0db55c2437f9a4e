# tarvex_add_man_page(<page.N.in>): fills the version into a manual page,
# compresses it as Debian's policy asks (gzip -9n, so the bytes depend only on
# the text) and installs it in the manual's section N.
include(GNUInstallDirs)
find_program(TARVEX_GZIP gzip REQUIRED)

function(tarvex_add_man_page source)
  get_filename_component(page_name ${source} NAME_WLE)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page_name})
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${page_name})
  configure_file(${source} ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${TARVEX_GZIP} -9 -n -f -k ${page}
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${page_name}")
  add_custom_target(man-${page_name} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
