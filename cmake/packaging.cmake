# Installation and Debian packages: the executable, its systemd unit, an annotated sample settings
# file (a conffile, readable by root and the service user only) and the manual page.

include(GNUInstallDirs)

install(TARGETS pelmirad RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where this release of Debian keeps packaged units.
install(FILES packaging/pelmirad.service DESTINATION /lib/systemd/system)
install(FILES packaging/pelmirad.ini DESTINATION /etc/pelmirad
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)

# Debian wants manual pages compressed.
set(man_page ${CMAKE_BINARY_DIR}/pelmirad.1.gz)
add_custom_command(OUTPUT ${man_page}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/pelmirad.1 ${CMAKE_BINARY_DIR}/pelmirad.1
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/pelmirad.1
  DEPENDS packaging/pelmirad.1 VERBATIM)
add_custom_target(man_page ALL DEPENDS ${man_page})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The version is the one the banner shows.
file(STRINGS src/app/console.h version_line REGEX "kVersion\\[\\] = \"")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" PELMIRAD_VERSION "${version_line}")

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(deb_architecture armhf)
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_architecture
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmirad)
set(CPACK_PACKAGE_VERSION ${PELMIRAD_VERSION})
set(CPACK_PACKAGE_CONTACT "pelmirad developers <pelmirad@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "heard-list beacon for a LinBPQ packet-radio node")
set(CPACK_PACKAGE_DESCRIPTION
  "pelmirad logs into a LinBPQ node's telnet console at a fixed interval, reads the heard list\nof one radio port and has the node transmit the callsigns of up to five recently heard\nstations as one UI frame, optionally via a digipeater.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_architecture})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dependencies are read off the built executable when the package is made.
set(CPACK_PELMIRAD_EXECUTABLE ${CMAKE_BINARY_DIR}/pelmirad)
set(CPACK_PELMIRAD_OBJDUMP ${CMAKE_OBJDUMP})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package-depends.cmake)
include(CPack)
