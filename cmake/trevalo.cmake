# Helpers shared by the components' CMakeLists.

# trevalo_test_output(<targets...>)
# Test programs, test plug-ins and helper programs are built into test-bin/,
# never beside the deliverables in bin/, so that nothing of theirs is taken
# for a deliverable (or installed). A test finds the deliverables through
# $TREVALO_TEST_BIN, and the helpers as its own neighbours or through
# TREVALO_TEST_HELPERS (trevalo_test_helpers).
function(trevalo_test_output)
  set_target_properties(${ARGN} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${TREVALO_TEST_BIN_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${TREVALO_TEST_BIN_DIR})
endfunction()

# trevalo_test_helpers(<targets...>)
# Compiles the helpers' folder into a test program as TREVALO_TEST_HELPERS.
function(trevalo_test_helpers)
  foreach(target IN LISTS ARGN)
    target_compile_definitions(${target} PRIVATE TREVALO_TEST_HELPERS="${TREVALO_TEST_BIN_DIR}")
  endforeach()
endfunction()

# trevalo_tests(<prefix> LIBS <libs...> [SOURCES <files...>])
# Builds one GoogleTest program per tests/<unit>_test.cc of the component (or
# per given source), named <prefix>_<unit>_test, and registers its cases with
# CTest. One program per file keeps a unit's test build to itself. A program
# from a file ending in _samba_test.cc is registered as one test (label
# "samba"), so that its cases share the one Samba domain controller it
# provisions (testing/samba_domain.h). Nothing when the tests are not built.
function(trevalo_tests prefix)
  if(NOT TREVALO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS;SOURCES" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cc)
  endif()
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(unit ${src} NAME_WE)
    set(name ${prefix}_${unit})
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    trevalo_test_output(${name})
    if(src MATCHES "_samba_test\\.cc$")
      add_test(NAME ${name} COMMAND ${name})
      set_tests_properties(${name} PROPERTIES LABELS samba TIMEOUT 1200
        ENVIRONMENT "TREVALO_TEST_BIN=${CMAKE_BINARY_DIR}/bin")
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "TREVALO_TEST_BIN=${CMAKE_BINARY_DIR}/bin")
    endif()
  endforeach()
endfunction()

# trevalo_platform_library(<name> [LIBS <libs...>])
# A platform stand-in: one shared library per folder, so that process-wide
# state (the thread's last error, the desktop) exists once per process.
function(trevalo_platform_library name)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  add_library(${name} SHARED ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${P_LIBS})
endfunction()

# trevalo_embed_files(<header> <name>=<file>...)
# Writes a header holding each file's bytes as
#   inline constexpr unsigned char <name>[] = {...};
# so that images kept as real files (icons) become constant tables of a
# library. A file's change configures the build again.
function(trevalo_embed_files header)
  set(text "// Generated from files of the source tree by trevalo_embed_files: do not edit.\n#pragma once\n")
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 name)
    list(GET parts 1 file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPEAT "0x[0-9a-f][0-9a-f]," 16 row)  # CMake's expressions have no {n}
    string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
    string(APPEND text "inline constexpr unsigned char ${name}[] = {\n    ${bytes}\n};\n")
  endforeach()
  file(CONFIGURE OUTPUT ${header} CONTENT "${text}" @ONLY)
endfunction()
