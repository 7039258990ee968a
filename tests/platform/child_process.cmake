tarvix_add_test(test_platform_child_process LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_child_process.cpp LIBS tarvix_platform)
