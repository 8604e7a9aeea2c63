# duvkel_report: the clash report writer (HtmlReport.h), plain C++17 with no library of the project. The page it
# writes carries three.js and its orbit controls from Debian's libjs-three, read at build time into generated sources
# (EmbedText.cmake), with the page's own script and style sheet.
set(report_dir ${CMAKE_CURRENT_LIST_DIR})
find_file(DUVKEL_THREE_JS three.min.js PATHS /usr/share/javascript/three NO_DEFAULT_PATH)
find_file(DUVKEL_ORBIT_CONTROLS_JS OrbitControls.js PATHS /usr/share/javascript/three/examples/js/controls
  NO_DEFAULT_PATH)
if(NOT DUVKEL_THREE_JS OR NOT DUVKEL_ORBIT_CONTROLS_JS)
  message(FATAL_ERROR "three.js not found (three.min.js, OrbitControls.js): install Debian's libjs-three, or set "
    "DUVKEL_THREE_JS and DUVKEL_ORBIT_CONTROLS_JS")
endif()

set(report_sources ${report_dir}/HtmlReport.cpp)
foreach(asset "kThreeJs|${DUVKEL_THREE_JS}" "kOrbitControlsJs|${DUVKEL_ORBIT_CONTROLS_JS}"
    "kReportJs|${report_dir}/report.js" "kReportCss|${report_dir}/report.css")
  string(REPLACE "|" ";" parts "${asset}")
  list(GET parts 0 symbol)
  list(GET parts 1 input)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/report-assets/${symbol}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol} -P ${report_dir}/EmbedText.cmake
    DEPENDS ${input} ${report_dir}/EmbedText.cmake
    COMMENT "Embedding ${input}" VERBATIM)
  list(APPEND report_sources ${output})
endforeach()
add_library(duvkel_report STATIC ${report_sources})
target_include_directories(duvkel_report PUBLIC ${report_dir})
target_link_libraries(duvkel_report PRIVATE DUVKelXMLExportUtils_warnings)

