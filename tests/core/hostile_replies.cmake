tarvix_add_test(test_core_hostile_replies LABEL core
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hostile_replies.cpp LIBS tarvix_core tarvix_sim TIMEOUT 300)
tarvix_add_test(test_core_reply_once LABEL core
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_reply_once.cpp LIBS tarvix_core tarvix_sim TIMEOUT 300)
