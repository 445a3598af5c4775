# The desktop session: the link handler registration and the medium the program runs from.
ketl_add_test(desktop_integration_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/url_scheme_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/drive_type_test.cpp
  LIBS ketl_desktop)
