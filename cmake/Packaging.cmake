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
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
Tarvex talks to the controller of a small engine (glow plug, fuel and gas
valves, pump, starter, clutch) over a serial line and shows its telemetry
live. The operator chooses Stop, Ready or Start, sets the throttle with an
on-screen stick and runs component tests. A status line says what the port
is doing and whether telemetry is live.
.
The package also holds tarvex-ecusim, a virtual controller on a
pseudo-terminal, so that the panel can be tried without an engine.")
set(CPACK_GENERATOR DEB)
include(CPack)
