ketl_add_test(otp_clock_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clock_resync_test.cpp
  LIBS ketl_clock ketl_test_server)
