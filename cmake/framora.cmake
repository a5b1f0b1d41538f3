# framora_test(NAME SOURCES... LIBS ...): one GoogleTest binary, registered with CTest.
# Tests run from the build tree and find the test programs through framora_testing.
function(framora_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} framora_testing GTest::gtest_main GTest::gmock
    framora_warnings)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()

# framora_module(TARGET [PROGRAM NAME] [SOURCES ...] [EXCLUDE ...] [DEPS ...] [PRIVATE_DEPS ...]
#                [TEST_DEPS ...]): the library of one source folder, the one way every library
# of this project is declared.
#
# Every .cc in the folder except main.cc and *_test.cc goes into the library, with SOURCES
# (generated files) beside them, the files named in EXCLUDE (by file name, tests too) left out, and of
# the per-system files only this system's (below); its users include "FOLDER/file.h" from
# src/. DEPS are what the folder's headers need, and so
# its users get them too; PRIVATE_DEPS only its .cc files (and its own tests) use, so a
# library's headers reach nobody who does not include them. main.cc, when
# the folder has one, becomes the program NAME, linked to the library. Every *_test.cc goes
# into one test binary, TARGET_tests, when testing is on, but those FRAMORA_SKIPPED_TESTS names
# (folder/file.cc, from src/). Adding a file needs no edit here.
function(framora_module target)
  cmake_parse_arguments(ARG "" "PROGRAM" "SOURCES;EXCLUDE;DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  list(FILTER sources EXCLUDE REGEX "(_test|/main)\\.cc$")
  # Per-system files: NAME_windows.cc builds for Windows, NAME_posix.cc everywhere else, and
  # both define what NAME.h declares; a shared file never holds an #ifdef for the system.
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cc$")
    list(FILTER tests EXCLUDE REGEX "_posix_test\\.cc$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows\\.cc$")
    list(FILTER tests EXCLUDE REGEX "_windows_test\\.cc$")
  endif()
  foreach(skipped IN LISTS FRAMORA_SKIPPED_TESTS)
    list(REMOVE_ITEM tests ${PROJECT_SOURCE_DIR}/src/${skipped})
  endforeach()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  list(APPEND sources ${ARG_SOURCES})
  if(NOT sources)
    # A folder whose module has only headers so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  else()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} framora_warnings)
  endif()
  if(ARG_PROGRAM)
    add_executable(${ARG_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/main.cc)
    target_link_libraries(${ARG_PROGRAM} PRIVATE ${target} ${ARG_PRIVATE_DEPS} framora_warnings)
  endif()
  if(tests AND BUILD_TESTING)
    framora_test(${target}_tests SOURCES ${tests} LIBS ${target} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS})
  endif()
endfunction()
