# otpauth://totp/ links read and written: plain C++, shared by the dialogs and the tool.
add_library(ketl_otpauth STATIC ${CMAKE_CURRENT_LIST_DIR}/otpauth_uri.cpp)
target_link_libraries(ketl_otpauth PUBLIC ketl_otp_codes PRIVATE ketl_site_validation ketl_support ketl_warnings)
