# authenticator-cli: the commands in a library of their own (their table is cli/command.cpp),
# and the program, which is main() alone. A command group may add its sources to ketl_cli from
# a fragment of its own, included below.
add_library(ketl_cli STATIC
  ${CMAKE_CURRENT_LIST_DIR}/command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secret_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_command.cpp)
target_link_libraries(ketl_cli PRIVATE ketl_otp_codes ketl_crypto ketl_site_validation ketl_config ketl_warnings)

add_executable(authenticator-cli ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(authenticator-cli PRIVATE ketl_cli ketl_platform ketl_crypto ketl_config ketl_warnings)
set_target_properties(authenticator-cli PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/cli)
include(${CMAKE_CURRENT_LIST_DIR}/store_commands.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/link_commands.cmake)
