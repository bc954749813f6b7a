# Debian's hardening flags, as dpkg-buildflags gives them with all of its
# hardening features on: the stack protector, fortified C library calls,
# format checks, and relocations made read-only and bound at start
# (relro, now). They are taken for the native and the arm64 programs, and so
# for their Debian packages.
#
# Only the hardening parts are taken: dpkg-buildflags' -O2 and -g are the
# build type's business here (the frames are checked against its code), and
# its -ffile-prefix-map names the folder it ran in.
#
# Left without them:
# - the sanitizer and fuzzer builds: the fortified calls would go around
#   AddressSanitizer's checks of the same calls;
# - the Windows build: relro and now are for ELF programs, and binutils
#   already gives Windows programs address randomisation, a stack that cannot
#   run code and high-entropy addresses. MinGW-w64 could link the stack
#   protector and the fortified calls from its static libssp (the link then
#   needs -fstack-protector too); that waits until the Windows programs are
#   checked under Wine with them;
# - the web build: WebAssembly keeps return addresses and the call stack
#   out of the memory a program can write to, has no relocations to make
#   read-only, and emscripten's C library has no fortified calls.
include_guard(GLOBAL)

option(KELVRA_HARDENING "Build the programs with Debian's hardening flags (dpkg-buildflags)" ON)
if(NOT KELVRA_HARDENING OR KELVRA_SANITIZE OR KELVRA_FUZZ OR EMSCRIPTEN OR WIN32)
  return()
endif()

find_program(KELVRA_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KELVRA_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags (dpkg-dev) is missing: the programs are built without Debian's hardening flags")
  return()
endif()

# The flags of the architecture the programs are for (a cross build's).
set(_kelvra_buildflags_env DEB_BUILD_MAINT_OPTIONS=hardening=+all)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  list(APPEND _kelvra_buildflags_env DEB_HOST_ARCH=arm64)
endif()

# kelvra_buildflags(VARIABLE OUT): the hardening parts of dpkg-buildflags'
# VARIABLE as a list.
function(kelvra_buildflags variable out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_kelvra_buildflags_env}
                          ${KELVRA_DPKG_BUILDFLAGS} --get ${variable}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${variable} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

kelvra_buildflags(CFLAGS _kelvra_cflags)
kelvra_buildflags(CXXFLAGS _kelvra_cxxflags)
kelvra_buildflags(CPPFLAGS _kelvra_cppflags)
kelvra_buildflags(LDFLAGS _kelvra_ldflags)

foreach(flag IN LISTS _kelvra_cflags)
  add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
endforeach()
foreach(flag IN LISTS _kelvra_cxxflags)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
endforeach()
foreach(flag IN LISTS _kelvra_cppflags)
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    # glibc fortifies only optimised code, and warns about the rest.
    add_compile_options($<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:${flag}>)
  else()
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:${flag}>)
  endif()
endforeach()
add_link_options(${_kelvra_ldflags})
message(STATUS "Hardening flags: ${_kelvra_cppflags} ${_kelvra_cxxflags} ${_kelvra_ldflags}")
