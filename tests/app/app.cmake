# The window's plain logic without a screen, and the window itself on the offscreen platform.
ketl_add_test(app_logic_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_logic_test.cpp
  LIBS ketl_app_logic ketl_platform)
ketl_add_test(app_ui_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_ui_test.cpp
  LIBS ketl_app_ui ketl_test_server
  QT)
# The program itself, started as a user would.
ketl_add_test(app_start_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_start_test.cpp
  LIBS)
target_compile_definitions(app_start_test PRIVATE KETL_APP_PATH="$<TARGET_FILE:authenticator>")
add_dependencies(app_start_test authenticator)
# The window under a real X server with a window manager (Xvfb and fluxbox, started by the script).
add_test(NAME app_window_manager_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/window_manager_test.sh $<TARGET_FILE:app_ui_test>)
set_tests_properties(app_window_manager_test PROPERTIES
  SKIP_RETURN_CODE 77
  ENVIRONMENT "AUTHENTICATOR_TIME_URL=http://127.0.0.1:9/gettime2.php")
# The site commands of the window, with the site dialog, on the offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Test)
ketl_add_test(site_commands_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/site_commands_test.cpp
  LIBS ketl_app_ui ketl_site_dialog ketl_qr_window ketl_otpauth Qt6::Test
  QT)

# The window's update hooks against a loopback update server.
ketl_add_test(update_hooks_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_hooks_test.cpp
  LIBS ketl_app_ui ketl_test_server
  QT)
