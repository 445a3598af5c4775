# The order and identity of site names.
ketl_add_test(site_names_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/site_names_test.cpp
  LIBS ketl_site_validation)
