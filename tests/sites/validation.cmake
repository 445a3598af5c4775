# The site dialog's input checks and the order of site names.
ketl_add_test(site_validation_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/site_validation_test.cpp
  LIBS ketl_site_validation)
