ketl_add_test(scrambler_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kv_encrypt_string_test.cpp
  LIBS ketl_scrambler)
