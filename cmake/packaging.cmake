# Installation and Debian packages: the executable, its systemd unit, the sysusers.d entry of the
# service user, an annotated sample settings file (a conffile, readable by root and the service
# user only), the manual page, the copyright and the changelog.
#
# The prefix is the one given at install time (`cmake --install build --prefix P`; the packages
# use /usr), so the unit is written then, naming the executable where it went. systemd reads units
# and sysusers.d entries under /usr and /usr/local; for any other prefix they go under /etc.

include(GNUInstallDirs)

# The package architecture and the system call architecture of the unit: the toolchain file of a
# cross build names them; a native build takes the build machine's.
if(NOT PELMIRAD_DEB_ARCHITECTURE)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE PELMIRAD_DEB_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(deb_architecture ${PELMIRAD_DEB_ARCHITECTURE})
if(NOT PELMIRAD_SYSCALL_ARCHITECTURE)
  set(systemd_names amd64 x86-64 i386 x86 arm64 arm64 armhf arm armel arm)
  list(FIND systemd_names ${deb_architecture} at)
  if(at LESS 0)
    message(FATAL_ERROR "no systemd architecture known for ${deb_architecture}")
  endif()
  math(EXPR at "${at} + 1")
  list(GET systemd_names ${at} PELMIRAD_SYSCALL_ARCHITECTURE)
endif()

install(TARGETS pelmirad pelmirad-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# One unit text makes both units: pelmirad.service runs in the settings folder itself, each
# instance of the template pelmirad@.service in a folder of its own name inside it.
set(unit_template ${PROJECT_SOURCE_DIR}/packaging/pelmirad.service.in)
set(unit_file ${CMAKE_BINARY_DIR}/pelmirad.service)
set(instance_unit_file ${CMAKE_BINARY_DIR}/pelmirad@.service)
set(sysusers_file ${PROJECT_SOURCE_DIR}/debian/pelmirad.sysusers)
set(settings_file ${PROJECT_SOURCE_DIR}/packaging/pelmirad.ini)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(prefix STREQUAL \"/usr\" OR prefix STREQUAL \"/usr/local\")
    set(unit_dir \"\${prefix}/lib/systemd/system\")
    set(sysusers_dir \"\${prefix}/lib/sysusers.d\")
  else()
    set(unit_dir /etc/systemd/system)
    set(sysusers_dir /etc/sysusers.d)
  endif()
  if(prefix STREQUAL \"/usr\")
    set(settings_dir /etc/pelmirad)
  else()
    set(settings_dir \"\${prefix}/etc/pelmirad\")
  endif()
  set(bindir \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
  set(syscall_architectures \"native ${PELMIRAD_SYSCALL_ARCHITECTURE}\")
  set(working_dir \"\${settings_dir}\")
  set(unit_instance \"\")
  configure_file(\"${unit_template}\" \"${unit_file}\" @ONLY)
  set(working_dir \"\${settings_dir}/%i\")
  set(unit_instance \" (%i)\")
  configure_file(\"${unit_template}\" \"${instance_unit_file}\" @ONLY)
  file(INSTALL DESTINATION \"\${unit_dir}\" TYPE FILE FILES \"${unit_file}\" \"${instance_unit_file}\")
  file(INSTALL DESTINATION \"\${sysusers_dir}\" TYPE FILE RENAME pelmirad.conf
       FILES \"${sysusers_file}\")
  file(INSTALL DESTINATION \"\${settings_dir}\" TYPE FILE FILES \"${settings_file}\"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
  # Installed straight onto this machine (the package does this in its postinst): the service
  # user, and its group on the settings.
  if(NOT DEFINED ENV{DESTDIR} OR \"\$ENV{DESTDIR}\" STREQUAL \"\")
    find_program(sysusers systemd-sysusers)
    if(sysusers)
      execute_process(COMMAND \${sysusers} \"\${sysusers_dir}/pelmirad.conf\")
      execute_process(COMMAND chgrp pelmirad \"\${settings_dir}/pelmirad.ini\")
    endif()
  endif()
")

# Debian wants manual pages and changelogs compressed, reproducibly.
set(man_pages "")
foreach(page pelmirad pelmirad-check)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${page}.8.gz
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/${page}.8 > ${CMAKE_BINARY_DIR}/${page}.8.gz
    DEPENDS packaging/${page}.8 VERBATIM)
  list(APPEND man_pages ${CMAKE_BINARY_DIR}/${page}.8.gz)
endforeach()
# The package's version has a Debian revision, so its changelog is the Debian one.
set(changelog ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/debian/changelog > ${changelog}
  DEPENDS debian/changelog VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${man_pages} ${changelog})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${changelog} debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The sample settings once more, outside /etc, for each new instance to start from.
install(FILES ${settings_file} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/pelmirad)

# Lintian overrides, each for a deliberate choice and with its reason.
set(overrides ${CMAKE_BINARY_DIR}/lintian-overrides)
file(READ debian/pelmirad.lintian-overrides override_text)
if(PELMIRAD_STATIC)
  file(READ packaging/cpack/lintian-overrides-static static_text)
  string(APPEND override_text "${static_text}")
endif()
file(WRITE ${overrides} "${override_text}")
install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME pelmirad)

# The version is the newest in debian/changelog: its upstream part is the one the banner shows,
# and the package's revision follows it.
file(STRINGS debian/changelog changelog_line LIMIT_COUNT 1)
if(NOT changelog_line MATCHES "^pelmirad \\(([^-)]+)-([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog begins with no version of pelmirad: ${changelog_line}")
endif()
set(PELMIRAD_VERSION ${CMAKE_MATCH_1})
set(PELMIRAD_DEBIAN_REVISION ${CMAKE_MATCH_2})
file(STRINGS src/console/console.h version_line REGEX "kVersion\\[\\] = \"")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" banner_version "${version_line}")
if(NOT banner_version STREQUAL PELMIRAD_VERSION)
  message(FATAL_ERROR "the banner shows version ${banner_version}, debian/changelog ${PELMIRAD_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmirad)
set(CPACK_PACKAGE_VERSION ${PELMIRAD_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PELMIRAD_DEBIAN_REVISION})
set(CPACK_PACKAGE_CONTACT "pelmirad developers <pelmirad@example.org>")
# The description is the source package's, debian/control's.
file(READ debian/control control_text)
if(NOT control_text MATCHES "\nDescription: ([^\n]*)\n(( [^\n]*\n)*)")
  message(FATAL_ERROR "debian/control has no Description")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n) \\.?" "\\1" description "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n$" "" CPACK_PACKAGE_DESCRIPTION "${description}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_architecture})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The maintainer scripts are the source package's, debian/pelmirad.*, with what debhelper writes
# into them for these units and this user (packaging/cpack/*.debhelper) where they say #DEBHELPER#.
# The snippets are bookworm's debhelper's, word for word; trixie's debhelper writes other words,
# and Debian.Trixie.SourcePackage holds that both do the same in every call dpkg makes. One
# package then serves both releases.
set(scripts_dir ${CMAKE_BINARY_DIR}/maintainer-scripts)
set(control_extra ${PROJECT_SOURCE_DIR}/packaging/cpack/conffiles)
foreach(script postinst prerm postrm)
  file(READ debian/pelmirad.${script} script_text)
  file(READ packaging/cpack/${script}.debhelper debhelper_text)
  string(REPLACE "#DEBHELPER#\n" "${debhelper_text}" script_text "${script_text}")
  file(WRITE ${scripts_dir}/${script} "${script_text}")
  list(APPEND control_extra ${scripts_dir}/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${control_extra})
# The scripts 0755, the other control files 0644, whatever the build folder's modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dependencies are read off the built executable when the package is made.
set(CPACK_PELMIRAD_EXECUTABLES ${CMAKE_BINARY_DIR}/pelmirad ${CMAKE_BINARY_DIR}/pelmirad-check)
set(CPACK_PELMIRAD_OBJDUMP ${CMAKE_OBJDUMP})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package-depends.cmake)
include(CPack)

# Debian's own images for the Pi Zero and Pi 1 are armel, since Debian's armhf is ARMv7 only, and
# their dpkg refuses an armhf package. The static ARMv5TE executable runs there as it is, so the
# same build makes the armel package too, with the very same files.
if(PELMIRAD_STATIC AND deb_architecture STREQUAL "armhf")
  add_custom_target(package-armel
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
            -D CPACK_DEBIAN_PACKAGE_ARCHITECTURE=armel
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "The armel package, from the armhf build's files"
    VERBATIM)
  add_dependencies(package-armel pelmirad pelmirad-check package_docs)
endif()
