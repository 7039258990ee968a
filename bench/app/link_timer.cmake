# The connected, idle program's CPU time and the delay from a status change in the simulated
# controller to the status panel; the window thread's CPU time while idle, while a Create Clone
# runs and while its dialog and its box are held open, each against the bare hand-off.
# Beside each figure of the window thread, the receive thread's CPU and wakes.
#   build/release/bench/app_link_timer [seconds]
# Five runs each of two builds, alternated, with the medians side by side (the configuration
# transfer benchmark's too):
#   bench/app/link_timer_rounds.sh BEFORE_BUILD AFTER_BUILD
tarvix_add_bench(app_link_timer SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_link_timer.cpp
  ${CMAKE_SOURCE_DIR}/tests/sim/tvxsim_process.cpp LIBS tarvix_app tarvix_sim)
if(TARGET tvxsim)
  add_dependencies(app_link_timer tvxsim flashcli)
endif()
