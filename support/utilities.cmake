# General text, URL and screen-geometry utilities: plain C++, no platform calls.
add_library(ketl_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/text_utils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_utils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_geometry.cpp
)
target_link_libraries(ketl_support PRIVATE ketl_warnings)
