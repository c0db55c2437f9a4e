# The Debian package: `cpack -G DEB` in a build tree makes tarvex_<version>_<arch>.deb
# from the install rules (programs stripped, desktop entry, icons, AppStream
# metadata, manual pages). The library dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarvex")
set(CPACK_PACKAGE_CONTACT "Tarvex developers <noreply@tarvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "control panel for a small engine's electronic controller")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The panel's dialog font resolves to Liberation Sans through fontconfig.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description only: CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tarvex talks to the controller of a small engine (glow plug, fuel and gas
valves, pump, starter, clutch) over a serial line and shows its telemetry
live. The operator chooses Stop, Ready or Start, sets the throttle with an
on-screen stick and runs component tests. A status line says what the port
is doing and whether telemetry is live.
.
The package also holds tarvex-ecusim, a virtual controller on a
pseudo-terminal, so that the panel can be tried without an engine.")
set(CPACK_GENERATOR DEB)
include(GNUInstallDirs)

# /usr/share/doc/tarvex/copyright: the licence in Debian's machine-readable
# form, its terms taken from LICENSE so that the two never differ.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
string(FIND "${licence_text}" "Permission is hereby granted" terms_start)
string(SUBSTRING "${licence_text}" ${terms_start} -1 TARVEX_LICENCE_TERMS)
string(STRIP "${TARVEX_LICENCE_TERMS}" TARVEX_LICENCE_TERMS)
# In a License paragraph every line is indented and an empty line is " .".
string(REPLACE "\n\n" "\n.\n" TARVEX_LICENCE_TERMS "${TARVEX_LICENCE_TERMS}")
string(REPLACE "\n" "\n " TARVEX_LICENCE_TERMS "${TARVEX_LICENCE_TERMS}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvex)

# /usr/share/doc/tarvex/changelog.gz, which Debian asks of every package: one
# entry for this version, dated now (or at SOURCE_DATE_EPOCH for a
# reproducible build), compressed as the manual pages are.
string(TIMESTAMP TARVEX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${TARVEX_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(package-changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvex)
include(CPack)
