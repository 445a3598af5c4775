# Window placement string and the stacking of the bottom controls: plain C++, no Qt, so the
# arithmetic is tested without a screen.
add_library(ketl_placement STATIC
  ${CMAKE_CURRENT_LIST_DIR}/window_placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bottom_stack.cpp
)
target_link_libraries(ketl_placement PRIVATE ketl_warnings)
