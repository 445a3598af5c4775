# The updater's file and process operations: file times, copies, the private temporary folder,
# path resolution, unpacking zlib streams, starting and ending processes.
add_library(ketl_update_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/file_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kv_file_lib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decompress_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_execute.cpp
)
target_link_libraries(ketl_update_files
  PUBLIC ketl_platform
  PRIVATE ketl_errors ketl_clock ZLIB::ZLIB ketl_warnings)
