# The store commands (list, add, remove, codes) run as a user runs them, on temporary stores.
ketl_add_test(cli_store_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_store_test.cpp
  LIBS ketl_cli_runner ketl_storage ketl_otp_codes ketl_platform)
