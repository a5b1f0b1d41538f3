# framora_test(NAME SOURCES... LIBS ...): one GoogleTest binary, registered with CTest.
# Tests run from the build tree and find the corpus and test programs through these definitions.
function(framora_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} framora_testing GTest::gtest_main GTest::gmock
    framora_warnings)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()

# framora_module(TARGET DIR DEPS ...): the library of one source folder. Every .cc in the
# folder except *_test.cc goes into the library; every *_test.cc into one test binary,
# TARGET_tests. Folders hold one module each, so adding a file needs no edit here.
function(framora_module target)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  list(FILTER sources EXCLUDE REGEX "_test\\.cc$")
  if(NOT sources)
    # A folder whose module has only headers so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE framora_warnings)
  if(tests)
    framora_test(${target}_tests SOURCES ${tests} LIBS ${target} ${ARG_TEST_DEPS})
  endif()
endfunction()
