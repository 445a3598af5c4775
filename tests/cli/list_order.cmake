# authenticator-cli list in the user's language, in the window's order.
ketl_add_test(cli_list_order_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_list_order_test.cpp
  LIBS ketl_cli_runner ketl_storage ketl_site_validation)
