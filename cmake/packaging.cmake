# Installing Framora and packing it with CPack (`make package`, in build/packages/):
#   - framora_<version>_<arch>.deb, installed under /usr: the programs in /usr/bin, the
#     resource folder /usr/share/framora, the desktop entry, AppStream metadata, hicolor
#     icons and man pages. Its library dependencies come from dpkg-shlibdeps; FFmpeg, run
#     as an executable, is added by name.
#   - framora-<version>-linux-<processor>.tar.xz: the same tree with names relative to the
#     program folder (bin/framora, share/framora/...), the package the self-updater installs
#     as <root>/versions/<version> (docs/updates.md).
# The desktop files are made from packaging/; icons and man pages are made at build time.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)

set(FRAMORA_APP_ID org.framora.Framora)
set(FRAMORA_MAINTAINER "The Framora developers <developers@framora.org>"
    CACHE STRING "Maintainer of the Debian package")
set(packaging_src ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)

# The types of video the program opens, for the desktop entry and the AppStream metadata alike:
# the files of media/video_files.h's extensions (mp4, avi, mov, mkv), AVI under both its names.
set(FRAMORA_VIDEO_MIME_TYPES
  video/mp4 video/x-msvideo video/vnd.avi video/quicktime video/x-matroska)
string(JOIN ";" FRAMORA_DESKTOP_MIME_TYPES ${FRAMORA_VIDEO_MIME_TYPES})
string(APPEND FRAMORA_DESKTOP_MIME_TYPES ";")
list(TRANSFORM FRAMORA_VIDEO_MIME_TYPES PREPEND "<mediatype>" OUTPUT_VARIABLE mediatypes)
list(TRANSFORM mediatypes APPEND "</mediatype>")
string(JOIN "\n    " FRAMORA_METAINFO_MEDIATYPES ${mediatypes})
configure_file(${packaging_src}/${FRAMORA_APP_ID}.desktop.in
               ${packaging_out}/${FRAMORA_APP_ID}.desktop @ONLY)

# The release date in the metainfo and the changelog: SOURCE_DATE_EPOCH when set, so that a
# release build can pin it, else the day of configuring.
string(TIMESTAMP FRAMORA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP FRAMORA_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${packaging_src}/${FRAMORA_APP_ID}.metainfo.xml.in
               ${packaging_out}/${FRAMORA_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging_src}/changelog.in ${packaging_out}/changelog @ONLY)

# Icons: the page's logo as the scalable icon, and the usual PNG sizes drawn from it.
set(logo ${PROJECT_SOURCE_DIR}/ui/src/assets/logo.svg)
set(icon_files)
foreach(size IN ITEMS 16 22 24 32 48 64 128 256 512)
  set(png ${packaging_out}/icons/${size}x${size}/${FRAMORA_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${logo}
    DEPENDS ${logo} VERBATIM)
  list(APPEND icon_files ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${logo} DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${FRAMORA_APP_ID}.svg)

# Man pages from the programs' own --help and --version, compressed reproducibly (-n).
set(man_files)
foreach(program IN ITEMS framora framora-cli)
  if(program STREQUAL "framora")
    set(summary "one picture per scene of a video: the desktop program")
    set(help_option --help)
  else()
    set(summary "one picture per scene of a video, from the command line")
    set(help_option --help-all)  # With every sub-command's options.
  endif()
  set(page ${packaging_out}/man/${program}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/man
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name=${summary}
      --help-option=${help_option} --output=${page}
      $<TARGET_FILE:${program}>
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${program} VERBATIM)
  list(APPEND man_files ${page}.gz)
endforeach()
add_custom_command(OUTPUT ${packaging_out}/changelog.gz
  COMMAND ${GZIP} -9nkf ${packaging_out}/changelog
  DEPENDS ${packaging_out}/changelog VERBATIM)
add_custom_target(framora_desktop_files ALL
  DEPENDS ${icon_files} ${man_files} ${packaging_out}/changelog.gz)

install(TARGETS framora framora-cli RUNTIME DESTINATION bin)
# The resource folder; its bin/models is where the upscaler's models go (README).
install(DIRECTORY DESTINATION share/framora/bin/models)
# The AI upscaler and its models, when `make upscaler` has put them in the build tree; a
# build without them packs without them (OPTIONAL, and the pattern matches nothing). The
# program goes to lib/framora, a package's place for private programs, which the upscale
# stage searches after the program's own folder (src/output/upscale_stage.h); it needs the
# Vulkan loader, which it links against, and a Vulkan driver at run time.
install(PROGRAMS ${CMAKE_BINARY_DIR}/realesrgan-ncnn-vulkan DESTINATION lib/framora OPTIONAL)
# Its release build carries the RUNPATH of the machine it was built on and its symbols: the
# installed copy drops both (the loader finds libvulkan.so.1 in the system's folders).
install(CODE "set(framora_strip \"${CMAKE_STRIP}\")")
install(CODE [[
  set(upscaler "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/framora/realesrgan-ncnn-vulkan")
  if(EXISTS "${upscaler}")
    file(RPATH_REMOVE FILE "${upscaler}")
    execute_process(COMMAND "${framora_strip}" --strip-unneeded "${upscaler}"
                    RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR "could not strip ${upscaler}")
    endif()
  endif()
]])
install(DIRECTORY ${FRAMORA_BUILD_RESOURCE_DIR}/bin/models/ DESTINATION share/framora/bin/models
        FILES_MATCHING PATTERN "realesr-animevideov3-x[234].*")
install(FILES ${packaging_out}/${FRAMORA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${packaging_out}/${FRAMORA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${man_files} DESTINATION share/man/man1)
install(FILES ${packaging_src}/copyright ${packaging_out}/changelog.gz DESTINATION share/doc/framora)

# CPack: one install tree, two packages.
set(CPACK_PACKAGE_NAME framora)
set(CPACK_PACKAGE_VENDOR "The Framora developers")
set(CPACK_PACKAGE_CONTACT "${FRAMORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "save one picture per scene of a video")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB TXZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 2)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The extended description; the synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Framora turns a video into a folder of still pictures, one for each scene,
found by comparing the colours of successive pictures. The pictures are saved
as JPEG, PNG or WebP and can be enlarged two to four times: by an AI upscaler
on the graphics card when one is installed, otherwise on the processor.
.
The package holds the desktop program framora and the command-line program
framora-cli, which runs the same work over whole folders of videos.")

# The archive: names relative to the program folder, as the self-updater unpacks them.
set(CPACK_PACKAGE_FILE_NAME framora-${PROJECT_VERSION}-${FRAMORA_PLATFORM_KEY})  # The .deb names itself.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)

if(BUILD_TESTING)
  # Builds both packages in a scratch folder and tries them (tests/package/package_test.sh);
  # the archive is unpacked by the self-updater's own code.
  add_executable(unpack_package ${PROJECT_SOURCE_DIR}/tests/package/unpack_package.cc)
  target_link_libraries(unpack_package PRIVATE framora_update framora_warnings)
  set_target_properties(unpack_package PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh ${CMAKE_BINARY_DIR}
      $<TARGET_FILE:unpack_package>)
  set_tests_properties(package PROPERTIES LABELS package TIMEOUT 600 RUN_SERIAL ON)
endif()
