# The link commands of authenticator-cli (add-uri, uri, qr). `qr --png` draws with Qt's picture
# classes, so it is there when the Qt programs are built.
target_sources(ketl_cli PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/link_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_qr.cpp)
target_link_libraries(ketl_cli PRIVATE ketl_otpauth ketl_qr_symbol)
if(TARGET ketl_qr_image)
  target_sources(ketl_cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qr_png_file.cpp)
  target_link_libraries(ketl_cli PRIVATE ketl_qr_image Qt6::Gui)
  target_compile_definitions(ketl_cli PRIVATE KETL_CLI_PNG=1)
endif()
