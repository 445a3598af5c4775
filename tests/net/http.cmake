ketl_add_test(net_http_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/http_url_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_transfer_errors_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_request_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_thread_test.cpp
  LIBS ketl_net ketl_test_server)
