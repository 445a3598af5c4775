# How the program meets the desktop session: the link handler registration, the medium it runs
# from and the socket that joins later starts to the running instance.
add_library(ketl_desktop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/url_scheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_socket.cpp
)
target_link_libraries(ketl_desktop PUBLIC ketl_platform PRIVATE ketl_warnings)
