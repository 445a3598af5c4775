# The HTTP client over libcurl: the process-wide session, blocking GET and HEAD requests, and
# the self-freeing worker threads that hand their results to the main thread.
add_library(ketl_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/http_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_transfer_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_thread_dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/worker_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generic_proc_thread.cpp
)
target_link_libraries(ketl_net
  PUBLIC ketl_errors ketl_support Threads::Threads
  PRIVATE CURL::libcurl ketl_crypto ketl_warnings)
