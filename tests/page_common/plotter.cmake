tarvix_add_test(test_page_common_plotter LABEL page_common SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_plotter.cpp
  ${CMAKE_SOURCE_DIR}/tests/sim/tvxsim_process.cpp
  LIBS tarvix_procmon_windows tarvix_app tarvix_sim tarvix_widgets_testing tarvix_testsupport Qt5::Test
  DEPENDS tvxsim)
tarvix_add_test(test_page_common_filter_dialog LABEL page_common SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_filter_dialog.cpp
  LIBS tarvix_procmon_windows tarvix_widgets_testing tarvix_testsupport Qt5::Test)
