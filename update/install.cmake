# Installing updates: signed releases, the staging in the store, the restart phase and the
# replacements left for the next start.
option(KETL_SELF_UPDATE "The program installs its own updates (OFF for a system package, whose files the package manager replaces)" ON)
set(KETL_RELEASE_PUBLIC_KEY "" CACHE STRING
    "Release public key for checking updates: 64 hexadecimal digits, or the path of a file holding them")
set(KETL_RELEASE_PUBLIC_KEY_HEX "")
if(KETL_RELEASE_PUBLIC_KEY)
  set(key_text "${KETL_RELEASE_PUBLIC_KEY}")
  if(EXISTS "${KETL_RELEASE_PUBLIC_KEY}")
    file(READ "${KETL_RELEASE_PUBLIC_KEY}" key_text)
  endif()
  string(STRIP "${key_text}" key_text)
  if(NOT key_text MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "KETL_RELEASE_PUBLIC_KEY must be 64 hexadecimal digits or a file holding them")
  endif()
  string(LENGTH "${key_text}" key_length)
  if(NOT key_length EQUAL 64)
    message(FATAL_ERROR "KETL_RELEASE_PUBLIC_KEY must be 64 hexadecimal digits or a file holding them")
  endif()
  set(KETL_RELEASE_PUBLIC_KEY_HEX "${key_text}")
endif()
if(KETL_SELF_UPDATE)
  set(KETL_SELF_UPDATE_01 1)
else()
  set(KETL_SELF_UPDATE_01 0)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/release_build.h.in ${CMAKE_BINARY_DIR}/generated/update/release_build.h @ONLY)

# Signatures only: the release tool needs no more than this.
add_library(ketl_update_signature STATIC ${CMAKE_CURRENT_LIST_DIR}/release_signature.cpp)
target_link_libraries(ketl_update_signature PRIVATE OpenSSL::Crypto ketl_warnings)

add_library(ketl_update_install STATIC
  ${CMAKE_CURRENT_LIST_DIR}/update_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pending_file_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/staging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/restart_phase.cpp
)
target_link_libraries(ketl_update_install
  PUBLIC ketl_update_files ketl_update_signature ketl_storage
  PRIVATE ketl_config ketl_warnings)
