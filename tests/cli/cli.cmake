# Runs the built authenticator-cli as a child process; usable by every CLI test program.
add_library(ketl_cli_runner STATIC ${CMAKE_CURRENT_LIST_DIR}/run_cli.cpp)
target_include_directories(ketl_cli_runner PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(ketl_cli_runner PUBLIC KETL_CLI_PATH="$<TARGET_FILE:authenticator-cli>")
target_link_libraries(ketl_cli_runner PRIVATE ketl_warnings)
add_dependencies(ketl_cli_runner authenticator-cli)

ketl_add_test(cli_code_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_code_test.cpp
  LIBS ketl_cli_runner ketl_otp_codes ketl_config)

# The prompt on a pseudo-terminal (echo, signals) and the process hardening, through the program.
ketl_add_test(cli_terminal_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_terminal_test.cpp
  LIBS ketl_cli_runner)
