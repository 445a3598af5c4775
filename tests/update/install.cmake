# Installing updates: signatures, staging, the restart phase, the install phase.
foreach(version 1 2)
  add_executable(update_test_app_v${version} ${CMAKE_CURRENT_LIST_DIR}/update_test_app.cpp)
  target_compile_definitions(update_test_app_v${version} PRIVATE KETL_TEST_APP_VERSION="${version}")
  target_link_libraries(update_test_app_v${version} PRIVATE ketl_update ketl_storage ketl_crypto ketl_net ketl_warnings)
endforeach()

ketl_add_test(update_install_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/release_signature_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/staging_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/restart_phase_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_update_test.cpp
  LIBS ketl_update ketl_update_install ketl_storage ketl_crypto ketl_clock ketl_test_server ZLIB::ZLIB)
target_compile_definitions(update_install_test PRIVATE
  KETL_TEST_APP="$<TARGET_FILE:update_test_app_v1>")
add_dependencies(update_install_test update_test_app_v1)

ketl_add_test(update_server_release_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_release_test.cpp
  LIBS ketl_update_server ketl_release_tool ketl_update ketl_update_files ketl_net ketl_clock ketl_storage)

# The whole way: install, restart phase and the new version, against the reference server.
add_test(NAME update_install_e2e
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_e2e.sh
    $<TARGET_FILE:update_test_app_v1> $<TARGET_FILE:update_test_app_v2>
    $<TARGET_FILE:ketl-release> $<TARGET_FILE:ketl-update-server> $<TARGET_FILE:authenticator-cli>)
set_tests_properties(update_install_e2e PROPERTIES TIMEOUT 300)
