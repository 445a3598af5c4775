# Reading and writing otpauth://totp/ links.
ketl_add_test(otpauth_uri_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/otpauth_uri_test.cpp
  LIBS ketl_otpauth)
