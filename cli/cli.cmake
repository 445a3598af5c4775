# authenticator-cli. Command groups are source files of their own that register their commands
# (see cli/command.h); they must be listed in the program itself, not in a library, or the
# linker drops their registration. A group may also add its sources from a fragment of its own
# with target_sources(authenticator-cli PRIVATE ...), included below.
add_executable(authenticator-cli
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secret_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_command.cpp)
target_link_libraries(authenticator-cli PRIVATE ketl_otp_codes ketl_crypto ketl_config ketl_warnings)
set_target_properties(authenticator-cli PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/cli)
include(${CMAKE_CURRENT_LIST_DIR}/store_commands.cmake)
