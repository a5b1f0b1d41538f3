# The libraries of the windows preset, from the prefix scripts/build-windows-deps makes
# (FRAMORA_WINDOWS_DEPS): the same targets the root CMakeLists.txt finds on a Linux machine.
# fmt, spdlog, CLI11 and nlohmann-json are Debian's headers copied there and used header-only;
# GoogleTest is built there and found by its own package files; the codecs and libswscale by
# pkg-config (the toolchain points it at the prefix).
if(NOT IS_DIRECTORY "${FRAMORA_WINDOWS_DEPS}/include")
  message(FATAL_ERROR "FRAMORA_WINDOWS_DEPS (${FRAMORA_WINDOWS_DEPS}) is no dependency prefix: "
    "run scripts/build-windows-deps (`make windows` does)")
endif()
set(framora_deps_include ${FRAMORA_WINDOWS_DEPS}/include)

add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${framora_deps_include})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
# Debian's spdlog is set up for the external fmt (its tweakme.h); without SPDLOG_COMPILED_LIB
# it is header-only.
add_library(spdlog::spdlog INTERFACE IMPORTED)
target_link_libraries(spdlog::spdlog INTERFACE fmt::fmt)
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_FMT_EXTERNAL)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${framora_deps_include})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${framora_deps_include})

# Test files that drive the system through POSIX throughout (fork and signals, named pipes,
# /proc, file modes, the unprivileged user) and have no Windows twin yet: the Windows build
# runs the rest, and framora-cli.exe end to end (tests/cli/*_windows_test.cc).
set(FRAMORA_SKIPPED_TESTS
  output/upscale_stage_test.cc
  extract/extraction_faults_test.cc extract/extraction_job_test.cc
  shell/command_surface_faults_test.cc)

if(BUILD_TESTING)
  find_package(GTest REQUIRED CONFIG)
  include(GoogleTest)
  # The test programs list their tests under Wine when CTest runs them, not while building.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# ffmpeg.exe beside framora-cli.exe under the side-executable name the program looks for
# first: "ffmpeg-" + the target triple + the suffix (media/ffmpeg_locator.h).
set(FRAMORA_SIDE_FFMPEG ffmpeg-x86_64-pc-windows-msvc.exe)
# The test programs in tests/ get their copy too: a module's tests find FFmpeg as the program
# does, and Wine's PATH holds no FFmpeg for the search that comes after.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/${FRAMORA_SIDE_FFMPEG} ${CMAKE_BINARY_DIR}/tests/${FRAMORA_SIDE_FFMPEG}
  COMMAND ${CMAKE_COMMAND} -E copy ${FRAMORA_WINDOWS_DEPS}/bin/ffmpeg.exe
    ${CMAKE_BINARY_DIR}/${FRAMORA_SIDE_FFMPEG}
  COMMAND ${CMAKE_COMMAND} -E copy ${FRAMORA_WINDOWS_DEPS}/bin/ffmpeg.exe
    ${CMAKE_BINARY_DIR}/tests/${FRAMORA_SIDE_FFMPEG}
  DEPENDS ${FRAMORA_WINDOWS_DEPS}/bin/ffmpeg.exe VERBATIM)
add_custom_target(framora_side_ffmpeg ALL
  DEPENDS ${CMAKE_BINARY_DIR}/${FRAMORA_SIDE_FFMPEG} ${CMAKE_BINARY_DIR}/tests/${FRAMORA_SIDE_FFMPEG})
