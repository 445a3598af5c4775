# One-time codes: Base32 and the TOTP generator (over the crypto service's HMAC-SHA1).
add_library(ketl_otp_codes STATIC
  ${CMAKE_CURRENT_LIST_DIR}/base32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datetime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/totp.cpp)
target_link_libraries(ketl_otp_codes PUBLIC ketl_crypto PRIVATE OpenSSL::Crypto ketl_warnings)
