# The update check: file entries and the server layout, the check log, the component itself.
add_library(ketl_update STATIC
  ${CMAKE_CURRENT_LIST_DIR}/file_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kv_auto_update.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kv_auto_update_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_url.cpp
)
target_link_libraries(ketl_update
  PUBLIC ketl_update_files ketl_update_install ketl_net
  PRIVATE ketl_errors ketl_scrambler ketl_crypto ketl_clock ketl_otp_codes ketl_warnings)
