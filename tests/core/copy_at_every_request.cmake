tarvix_add_test(test_core_copy_at_every_request LABEL core
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_copy_at_every_request.cpp ${CMAKE_CURRENT_LIST_DIR}/transfer_fixture_image.cpp
  LIBS tarvix_core tarvix_sim tarvix_manual tarvix_page_common tarvix_widgets_testing TIMEOUT 600)
# One ctest per road: the test above runs the first, a test of the same program beside it each
# other one.
if(TARGET test_core_copy_at_every_request)
  tarvix_split_by_test(test_core_copy_at_every_request configuration_read_from_a_controller_that_lacks_a_parameter
    save_of_changed_functions_and_settings save_of_changed_process_monitor_tools scanner_set_written_to_the_controller
    error_buffer_read_and_cleared self_test manual_commands cluster_start)
endif()
