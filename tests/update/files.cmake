ketl_add_test(update_files_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/kv_file_lib_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decompress_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_execute_test.cpp
  LIBS ketl_update_files ketl_clock ZLIB::ZLIB)
