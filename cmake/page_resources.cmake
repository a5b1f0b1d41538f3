cmake_minimum_required(VERSION 3.25)
# Turns the built page folder DIST into the C source OUTPUT of a GResource bundle whose files
# live under /org/framora/page/. Run as `cmake -P` after the page build.
file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "the page build left no index.html in ${DIST}")
endif()
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/org/framora/page\">\n")
foreach(file IN LISTS files)
  string(APPEND xml "    <file>${file}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE ${OUTPUT}.xml "${xml}")
execute_process(
  COMMAND ${COMPILER} --sourcedir=${DIST} --generate-source --manual-register
    --c-name=framora_page --target=${OUTPUT} ${OUTPUT}.xml
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed for ${DIST}")
endif()
