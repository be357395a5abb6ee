# Run by CPack: the package's dependencies, read off the executable it ships. The program needs
# only the C library (and its dynamic loader), or nothing at all when it is static; the lowest
# libc6 that will do is the newest GLIBC symbol version it uses. The maintainer scripts need
# systemd-sysusers.
execute_process(COMMAND ${CPACK_PELMIRAD_OBJDUMP} -p -T ${CPACK_PELMIRAD_EXECUTABLE}
                OUTPUT_VARIABLE dump ERROR_VARIABLE dump_errors RESULT_VARIABLE failed)
if(failed AND NOT dump_errors MATCHES "not a dynamic object")
  message(FATAL_ERROR "cannot read ${CPACK_PELMIRAD_EXECUTABLE}: ${dump_errors}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n ]+" needed "${dump}")
foreach(entry IN LISTS needed)
  if(NOT entry MATCHES "NEEDED +(libc\\.so\\.6|ld-linux[-a-z0-9_]*\\.so\\.[0-9]+)$")
    message(FATAL_ERROR "no package known for ${entry}")
  endif()
endforeach()
set(depends "systemd | systemd-standalone-sysusers | systemd-sysusers")
if(needed)
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${dump}")
  set(newest 2.0)
  foreach(entry IN LISTS versions)
    string(REPLACE "GLIBC_" "" version ${entry})
    if(version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  set(depends "libc6 (>= ${newest}), ${depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
