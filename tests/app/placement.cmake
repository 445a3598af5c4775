# The placement string writer/reader and the bottom stacking, without a screen.
ketl_add_test(app_placement_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/placement_test.cpp
  LIBS ketl_placement)
