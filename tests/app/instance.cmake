# The hand-over messages between starts of the program.
ketl_add_test(handover_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/handover_message_test.cpp
  LIBS ketl_handover)
