# Crypto service: hashes, HMAC, password-based AES, random bytes, hex text, wiping.
add_library(ketl_crypto STATIC
  ${CMAKE_CURRENT_LIST_DIR}/crypto_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_random.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_error.cpp)
target_link_libraries(ketl_crypto PRIVATE OpenSSL::Crypto ketl_config ketl_warnings)
