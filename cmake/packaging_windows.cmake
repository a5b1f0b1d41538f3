# `make package PRESET=windows`: framora-<version>-windows-x86_64.zip in build/windows/packages/,
# one folder holding framora-cli.exe, FFmpeg under its side-executable name, the README for
# Windows users and the licences: ours, ffmpeg.exe's (its npm package's), and those of the
# libraries linked into the program, from their Debian source packages (scripts/build-windows-deps)
# and, for the compiler's runtimes, from the toolchain's packages.
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)

# Our own terms: the header and first paragraph of packaging/copyright (the rest names the
# Linux packages' files).
file(READ ${PROJECT_SOURCE_DIR}/packaging/copyright copyright)
string(FIND "${copyright}" "\n\nFiles: usr/" end)
string(SUBSTRING "${copyright}" 0 ${end} copyright)
file(WRITE ${packaging_out}/framora-copyright.txt "${copyright}\n")

install(TARGETS framora-cli RUNTIME DESTINATION .)
install(PROGRAMS ${CMAKE_BINARY_DIR}/${FRAMORA_SIDE_FFMPEG} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .)
install(FILES ${packaging_out}/framora-copyright.txt DESTINATION licences
        RENAME framora.txt)
install(DIRECTORY ${FRAMORA_WINDOWS_DEPS}/licences/ DESTINATION licences)
# The runtimes the toolchain links in (cmake/mingw-w64-x86_64.cmake links statically), as
# Debian's packages of the toolchain state their terms: MinGW-w64's start-up code and
# winpthreads (mingw-w64-x86-64-dev), and GCC's libstdc++ and libgcc, GPL 3 with the GCC
# Runtime Library Exception, whose text the copyright file holds (gcc-mingw-w64-base).
set(runtime_licences
  mingw-w64 /usr/share/doc/mingw-w64-x86-64-dev/copyright
  gcc /usr/share/doc/gcc-mingw-w64-base/copyright
  gcc /usr/share/common-licenses/GPL-3)
while(runtime_licences)
  list(POP_FRONT runtime_licences folder file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: scripts/setup windows installs the toolchain's packages")
  endif()
  install(FILES ${file} DESTINATION licences/${folder})
endwhile()

set(CPACK_PACKAGE_NAME framora)
set(CPACK_PACKAGE_VENDOR "The Framora developers")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME framora-${PROJECT_VERSION}-${FRAMORA_PLATFORM_KEY})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
