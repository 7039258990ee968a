# The program as the tests that start it run it: TarvixStudio's main() with the services of
# tests/app/unattended_services.cpp, which answer every box by themselves when
# TARVIX_AUTO_ANSWER asks for it. It lies beside TarvixStudio, since the program finds its
# files through its own folder; TarvixStudio itself, the program a user runs, never answers a
# box by itself, and neither `runnable` nor the install takes this one.
if(NOT TARVIX_FUZZ AND NOT TARVIX_SANITIZE STREQUAL "thread")
  add_executable(TarvixStudio-unattended ${CMAKE_SOURCE_DIR}/app/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unattended_services.cpp)
  target_compile_options(TarvixStudio-unattended PRIVATE ${TARVIX_WARNINGS})
  target_link_libraries(TarvixStudio-unattended PRIVATE tarvix_app tarvix_procmon)
  set_target_properties(TarvixStudio-unattended PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVIX_APP_DIR})
endif()
