tarvix_add_test(test_page_common_kept_values LABEL page_common SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kept_values.cpp
  LIBS tarvix_page_common tarvix_widgets_testing Qt5::Widgets)
