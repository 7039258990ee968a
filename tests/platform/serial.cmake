tarvix_add_test(test_platform_serial LABEL platform SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_serial.cpp LIBS tarvix_platform ${CMAKE_DL_LIBS})
