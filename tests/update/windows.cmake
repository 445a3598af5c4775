ketl_add_test(update_rtf_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtf_reader_test.cpp
  LIBS ketl_update_rtf)
target_compile_definitions(update_rtf_test PRIVATE KETL_UPDATE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")

if(KETL_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  ketl_add_test(update_windows_test QT
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_windows_test.cpp
    LIBS ketl_update_windows ketl_net Qt6::Test)
  target_compile_definitions(update_windows_test PRIVATE KETL_UPDATE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()
