# The tvxsim server's program across its starts, through the wire.
tarvix_add_test(test_sim_tvxsim_program LABEL sim
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tvxsim_program.cpp ${CMAKE_SOURCE_DIR}/tests/sim/tvxsim_process.cpp
  LIBS tarvix_sim tarvix_testsupport)
if(TARGET test_sim_tvxsim_program)
  add_dependencies(test_sim_tvxsim_program tvxsim)
endif()
