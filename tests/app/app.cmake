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
