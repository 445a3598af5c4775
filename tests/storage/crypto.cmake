ketl_add_test(crypto_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/crypto_digest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crypto_cipher_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crypto_util_test.cpp
  LIBS ketl_crypto OpenSSL::Crypto)
# AES vectors made with the openssl command line (see data/make_aes_vectors.sh).
target_compile_definitions(crypto_test PRIVATE
  KETL_CRYPTO_VECTORS="${CMAKE_CURRENT_LIST_DIR}/data/aes_vectors.txt")
