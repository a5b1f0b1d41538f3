# FFmpeg's libraries, held to the one release the in-process decoder follows.
#
# src/media reproduces what that release's ffmpeg program does on the frame pipe, rounding
# included (media/frame_decoder.h), and its pictures are checked byte for byte against the
# program's. Another major version of a library may change those steps or the pictures, so a
# configure against one fails here rather than giving a program whose engines disagree. The
# lowest minors are the release's own; later point releases keep them. A build without the
# in-process engine (FRAMORA_IN_PROCESS_ENGINE) needs libswscale and libavutil only, for the
# CPU enlargement of src/output, held to the same release.
set(FRAMORA_FFMPEG_RELEASE "5.1")
# library, major, lowest minor
set(framora_libav_versions
  libavutil 57 28
  libswscale 6 7)

pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
if(FRAMORA_IN_PROCESS_ENGINE)
  list(APPEND framora_libav_versions libavcodec 59 37 libavformat 59 27 libavfilter 8 44)
  pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libavfilter libavutil)
endif()

while(framora_libav_versions)
  list(POP_FRONT framora_libav_versions library major minor)
  set(found "${SWSCALE_${library}_VERSION}")
  if(NOT found)
    set(found "${LIBAV_${library}_VERSION}")
  endif()
  string(REPLACE "." ";" found_parts "${found}")
  list(GET found_parts 0 found_major)
  list(GET found_parts 1 found_minor)
  if(NOT found_major EQUAL major OR found_minor LESS minor)
    message(FATAL_ERROR
      "${library} ${found} found, but src/media and src/output follow FFmpeg "
      "${FRAMORA_FFMPEG_RELEASE}, whose ${library} is ${major}.x (${major}.${minor} or later). "
      "Install that release's development files (Debian 12: ${library}-dev), or point "
      "PKG_CONFIG_PATH at them. Moving to another release means checking src/media against its "
      "ffmpeg program first, then changing cmake/ffmpeg_libraries.cmake.")
  endif()
endwhile()
