# Helpers shared by the test, fuzz and bench folders.
include_guard(GLOBAL)

# kelvra_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l1 l2] [ENVIRONMENT K=V ...])
# A GoogleTest executable whose tests are listed by CTest one by one.
function(kelvra_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(KELVRA_FUZZ)
    return()
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # The sanitizer build runs no test labelled nosan: such a program is
  # neither built there by default nor listed.
  if(KELVRA_SANITIZE AND "nosan" IN_LIST ARG_LABELS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  # Without labels of its own, a program's tests carry its name as their
  # label: ctest -L display_tests runs that program's tests (the arm64 check
  # picks the core programs so). Test discovery takes one label only.
  set(props LABELS "${name}")
  if(ARG_LABELS)
    set(props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                       PROPERTIES ${props})
endfunction()

# kelvra_outside_sanitizer_build(TARGET ...): tools and build steps that no
# test of the sanitizer build uses, left out of that build's default target
# (each still builds by name).
function(kelvra_outside_sanitizer_build)
  if(KELVRA_SANITIZE)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# kelvra_add_fuzzer(NAME SOURCES a.cpp LIBS lib1 [DICT tokens.dict] [MAX_LEN bytes]
#                   [UNDEFINED_ONLY] [FLAGS -flag=value ...])
# -- only with KELVRA_FUZZ (clang). The run options (the dictionary, the size
# limit and any other libFuzzer FLAGS) go to NAME.options beside the fuzzer,
# one flag a line, for scripts/fuzz.sh.
# A fuzzer is built with AddressSanitizer and UBSan (KELVRA_FUZZ_ADDRESS on),
# or, with UNDEFINED_ONLY, with UBSan alone (KELVRA_FUZZ_ADDRESS off): for
# a fuzzer whose every run maps megabytes afresh under AddressSanitizer's
# allocator and spends its time in page faults instead of the code.
function(kelvra_add_fuzzer name)
  cmake_parse_arguments(ARG "UNDEFINED_ONLY" "DICT;MAX_LEN" "SOURCES;LIBS;FLAGS" ${ARGN})
  if(NOT KELVRA_FUZZ)
    return()
  endif()
  if((ARG_UNDEFINED_ONLY AND KELVRA_FUZZ_ADDRESS) OR (NOT ARG_UNDEFINED_ONLY AND NOT KELVRA_FUZZ_ADDRESS))
    # Built by the other configuration; nothing of it stays here.
    file(REMOVE ${CMAKE_BINARY_DIR}/${name} ${CMAKE_BINARY_DIR}/${name}.options)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(options "")
  if(ARG_DICT)
    string(APPEND options "-dict=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DICT}\n")
  endif()
  if(ARG_MAX_LEN)
    string(APPEND options "-max_len=${ARG_MAX_LEN}\n")
  endif()
  foreach(flag IN LISTS ARG_FLAGS)
    string(APPEND options "${flag}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/${name}.options "${options}")
endfunction()

# kelvra_add_bench(NAME SOURCES a.cpp LIBS lib1)
function(kelvra_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
macro(kelvra_add_subfolders)
  file(GLOB _kelvra_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _kelvra_children)
  foreach(_child ${_kelvra_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
