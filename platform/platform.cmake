# The thin layer over the operating system: one small file per service.
add_library(ketl_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/last_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/os_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_hardening.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quit_signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_identity.cpp
)
target_link_libraries(ketl_platform PRIVATE ketl_warnings ketl_config)
