# duvkel_report: the clash report writer (HtmlReport.h), plain C++17 with no library of the project. The page it
# writes carries three.js and its orbit controls from Debian's libjs-three, read at build time into generated sources
# (EmbedText.cmake), with the page's own script and style sheet; its tests are in tests/tools.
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

if(DUVKEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(report_tests ${PROJECT_SOURCE_DIR}/tests/tools)
  add_executable(duvkel_report_tests ${report_tests}/HtmlReport_test.cpp)
  target_link_libraries(duvkel_report_tests PRIVATE duvkel_report GTest::gtest GTest::gtest_main
    DUVKelXMLExportUtils_warnings)
  gtest_discover_tests(duvkel_report_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS tools TIMEOUT 300)

  # The page in a real browser: headless Chromium must run it without a script error, show the table's rows and
  # draw the assembly (the screenshot is kept as report-browser/html-report.png).
  add_executable(duvkel-report-fixture ${report_tests}/report_fixture.cpp)
  target_link_libraries(duvkel-report-fixture PRIVATE duvkel_report DUVKelXMLExportUtils_warnings)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME tools.html_report.browser
    COMMAND ${Python3_EXECUTABLE} ${report_tests}/check_report_in_browser.py
      --fixture $<TARGET_FILE:duvkel-report-fixture>
      --out ${CMAKE_CURRENT_BINARY_DIR}/report-browser)
  set_tests_properties(tools.html_report.browser PROPERTIES LABELS browser TIMEOUT 120)
endif()
