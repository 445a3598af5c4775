# The store file, the registry model over it and the site vault, on real files in temp folders.
ketl_add_test(store_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/kv_registry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store_guard_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/site_vault_test.cpp
  LIBS ketl_storage ketl_site_code ketl_otp_codes SQLite::SQLite3)
