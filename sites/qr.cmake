# QR symbols: the module matrix over libqrencode (plain C++), and with the Qt programs the
# picture of a symbol and the QR code window.
add_library(ketl_qr_symbol STATIC ${CMAKE_CURRENT_LIST_DIR}/qr_symbol.cpp)
target_link_libraries(ketl_qr_symbol PRIVATE PkgConfig::QRENCODE ketl_crypto ketl_warnings)

if(KETL_BUILD_GUI)
  add_library(ketl_qr_image STATIC ${CMAKE_CURRENT_LIST_DIR}/qr_image.cpp)
  target_link_libraries(ketl_qr_image PUBLIC ketl_qr_symbol Qt6::Gui PRIVATE ketl_warnings)

  add_library(ketl_qr_window STATIC ${CMAKE_CURRENT_LIST_DIR}/frm_qr.cpp)
  set_target_properties(ketl_qr_window PROPERTIES AUTOMOC ON)
  target_link_libraries(ketl_qr_window PUBLIC Qt6::Widgets PRIVATE ketl_qr_image ketl_otpauth ketl_crypto ketl_warnings)
endif()
