# The site dialog (Qt programs only): input, checks, links pasted into it, the QR view.
add_library(ketl_qr_unlock STATIC ${CMAKE_CURRENT_LIST_DIR}/qr_unlock.cpp)
target_link_libraries(ketl_qr_unlock PRIVATE ketl_crypto ketl_warnings)

if(KETL_BUILD_GUI)
  add_library(ketl_site_dialog STATIC ${CMAKE_CURRENT_LIST_DIR}/frm_site_data.cpp)
  set_target_properties(ketl_site_dialog PROPERTIES AUTOMOC ON)
  target_link_libraries(ketl_site_dialog
    PUBLIC ketl_otpauth Qt6::Widgets
    PRIVATE ketl_qr_window ketl_qr_unlock ketl_site_validation ketl_platform ketl_support ketl_crypto ketl_warnings)
endif()
