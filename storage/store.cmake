# The per-user store (registry model over one SQLite file) and the site vault.
add_library(ketl_storage STATIC
  ${CMAKE_CURRENT_LIST_DIR}/kv_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kv_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kv_registry_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_file_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_location.cpp
  ${CMAKE_CURRENT_LIST_DIR}/site_vault.cpp)
target_link_libraries(ketl_storage PUBLIC ketl_crypto PRIVATE SQLite::SQLite3 ketl_warnings)
