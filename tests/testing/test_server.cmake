# Loopback HTTP(S) server and helper sockets for tests of the network code.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

add_library(ketl_test_server STATIC
  ${CMAKE_CURRENT_LIST_DIR}/test_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/silent_listener.cpp)
target_include_directories(ketl_test_server PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(ketl_test_server
  PRIVATE PkgConfig::CPP_HTTPLIB OpenSSL::Crypto ketl_warnings
  PUBLIC Threads::Threads)
