tarvix_add_test(test_state_status_texts LABEL state SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_status_texts.cpp
  LIBS tarvix_state tarvix_testsupport)
