# A stored site's current code: the vault's reveal step and the TOTP generator.
add_library(ketl_site_code STATIC ${CMAKE_CURRENT_LIST_DIR}/site_code.cpp)
target_link_libraries(ketl_site_code PUBLIC ketl_storage PRIVATE ketl_otp_codes ketl_warnings)
