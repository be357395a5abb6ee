# Run by CPack: the package's dependencies, read off the executable it ships. The program needs
# only the C library; the lowest libc6 that will do is the newest GLIBC symbol version it uses.
# The maintainer scripts need adduser.
execute_process(COMMAND ${CPACK_PELMIRAD_OBJDUMP} -p -T ${CPACK_PELMIRAD_EXECUTABLE}
                OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read ${CPACK_PELMIRAD_EXECUTABLE}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n ]+" needed "${dump}")
foreach(entry IN LISTS needed)
  if(NOT entry MATCHES "NEEDED +libc\\.so\\.6$")
    message(FATAL_ERROR "no package known for ${entry}")
  endif()
endforeach()
string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${dump}")
set(newest 2.0)
foreach(entry IN LISTS versions)
  string(REPLACE "GLIBC_" "" version ${entry})
  if(version VERSION_GREATER newest)
    set(newest ${version})
  endif()
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest}), adduser")
