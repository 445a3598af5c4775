# Site names compared as the store compares them, and the site dialog's input checks and
# messages, shared with the command-line tool.
add_library(ketl_site_validation STATIC
  ${CMAKE_CURRENT_LIST_DIR}/site_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/site_validation.cpp)
target_link_libraries(ketl_site_validation PRIVATE ketl_otp_codes ketl_support ketl_warnings)
