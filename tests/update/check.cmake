ketl_add_test(update_check_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/file_entry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kv_auto_update_test.cpp
  LIBS ketl_update ketl_clock ketl_otp_codes ketl_test_server)
