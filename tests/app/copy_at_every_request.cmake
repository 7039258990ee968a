tarvix_add_test(test_app_copy_at_every_request_tvxsim LABEL app
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_copy_at_every_request_tvxsim.cpp ${CMAKE_SOURCE_DIR}/tests/sim/tvxsim_process.cpp
  LIBS tarvix_app tarvix_sim tarvix_widgets_testing tarvix_testsupport Qt5::Test TIMEOUT 900)
if(TARGET test_app_copy_at_every_request_tvxsim)
  add_dependencies(test_app_copy_at_every_request_tvxsim tvxsim flashcli)
  # One ctest per road.
  tarvix_split_by_test(test_app_copy_at_every_request_tvxsim with_the_clones_versions
    after_a_loader_and_firmware_download fw_update_with_profinet_after_the_firmware)
endif()
