# The tests' own wait for an idle controller, against a tvxsim process.
tarvix_add_test(test_sim_controller_idle LABEL sim
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_controller_idle.cpp ${CMAKE_SOURCE_DIR}/tests/sim/tvxsim_process.cpp
  LIBS tarvix_state tarvix_core tarvix_sim DEPENDS tvxsim)
