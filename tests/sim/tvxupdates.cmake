# The installer of the update images, run as ./run.sh runs it.
tarvix_add_test(test_sim_tvxupdates LABEL sim SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tvxupdates.cpp
  LIBS tarvix_sim tarvix_testsupport)
if(TARGET test_sim_tvxupdates)
  add_dependencies(test_sim_tvxupdates tvxupdates)
endif()
