# The window program. ketl_app_logic is plain C++ (the tick's decisions, the code refresh, the
# options, the row layout) and is tested without a screen; ketl_app_ui holds the Qt window and
# its parts; authenticator is the program.

add_library(ketl_app_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/code_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_refresh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tick_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resize_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_row_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/site_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_check.cpp)
target_link_libraries(ketl_app_logic
  PUBLIC ketl_storage ketl_site_code ketl_site_validation ketl_otp_codes ketl_support
  PRIVATE ketl_warnings)

add_library(ketl_app_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window_sites.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window_update.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_list_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_row_delegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_dispatcher.cpp)
set_target_properties(ketl_app_ui PROPERTIES AUTOMOC ON)
target_link_libraries(ketl_app_ui
  PUBLIC ketl_app_logic ketl_clock ketl_net ketl_placement ketl_progress_bar ketl_platform ketl_update Qt6::Widgets
  PRIVATE ketl_site_dialog ketl_update_windows ketl_crypto ketl_warnings)

add_executable(authenticator ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
set_target_properties(authenticator PROPERTIES
  AUTOMOC ON
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/app)
target_link_libraries(authenticator PRIVATE ketl_app_ui ketl_update_windows ketl_update_install ketl_platform ketl_warnings)
