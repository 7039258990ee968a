tarvix_add_test(test_page_common_scanner_finder_dialog LABEL page_common
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_scanner_finder_dialog.cpp
    ${CMAKE_SOURCE_DIR}/tests/scanner/scanner_sim_fixture.cpp ${CMAKE_SOURCE_DIR}/tests/sim/tvxsim_process.cpp
  LIBS tarvix_scanner tarvix_sim tarvix_widgets_testing tarvix_testsupport Qt5::Test TIMEOUT 300
  DEPENDS tvxsim)
tarvix_add_test(test_page_common_scanner_finder_file LABEL page_common
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_scanner_finder_file.cpp
  LIBS tarvix_scanner tarvix_testsupport)
tarvix_add_fuzzer(fuzz_scanner_finder SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_scanner_finder.cpp
  LIBS tarvix_scanner SECONDS 15)
