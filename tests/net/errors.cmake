ketl_add_test(net_errors_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/error_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inet_errors_test.cpp
  LIBS ketl_errors)
