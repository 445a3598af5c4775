# The hand-over messages between starts of the program.
ketl_add_test(handover_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/handover_message_test.cpp
  LIBS ketl_handover)

# Installing, as a packager or `make install` does.
ketl_add_test(install_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_test.cpp
  LIBS ketl_desktop)
target_compile_definitions(install_test PRIVATE KETL_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(install_test authenticator authenticator-cli)

# The instance socket, with real sockets and an event loop.
ketl_add_test(instance_channel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/instance_channel_test.cpp
  LIBS ketl_instance_channel)

# One instance per user, with the real program.
ketl_add_test(single_instance_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_instance_test.cpp
  LIBS ketl_platform ketl_update_install)
target_compile_definitions(single_instance_test PRIVATE KETL_APP_PATH="$<TARGET_FILE:authenticator>")
add_dependencies(single_instance_test authenticator)
