ketl_add_test(otp_clock_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp
  LIBS ketl_clock)
