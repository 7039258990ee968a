tarvix_add_test(test_app_clone_file LABEL app SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_clone_file.cpp
  LIBS tarvix_app tarvix_testsupport)
tarvix_add_test(test_app_clone_tvxsim LABEL app
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_clone_tvxsim.cpp ${CMAKE_SOURCE_DIR}/tests/sim/tvxsim_process.cpp
  LIBS tarvix_app tarvix_sim tarvix_widgets_testing tarvix_testsupport Qt5::Test TIMEOUT 600)
if(TARGET test_app_clone_tvxsim)
  add_dependencies(test_app_clone_tvxsim tvxsim flashcli TarvixStudio-unattended)
endif()
