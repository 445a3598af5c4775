# The reference update and time server (cpp-httplib).
pkg_check_modules(CPP_HTTPLIB_SERVER IMPORTED_TARGET cpp-httplib)
if(CPP_HTTPLIB_SERVER_FOUND)
  add_library(ketl_update_server STATIC ${CMAKE_CURRENT_LIST_DIR}/update_server.cpp)
  target_link_libraries(ketl_update_server PRIVATE PkgConfig::CPP_HTTPLIB_SERVER Threads::Threads ketl_warnings
                        PUBLIC Threads::Threads)
  add_executable(ketl-update-server ${CMAKE_CURRENT_LIST_DIR}/server_main.cpp)
  target_link_libraries(ketl-update-server PRIVATE ketl_update_server ketl_warnings)
endif()
