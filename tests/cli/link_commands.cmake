# The link commands (add-uri, rename, uri, qr) run as a user runs them; the QR symbols are read
# back with zbarimg.
ketl_add_test(cli_link_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_link_test.cpp
  LIBS ketl_cli_runner ketl_cli ketl_storage ketl_otpauth ketl_qr_symbol ketl_crypto ketl_platform)
