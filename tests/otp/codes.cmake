ketl_add_test(otp_codes_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/base32_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/totp_test.cpp
  LIBS ketl_otp_codes)
