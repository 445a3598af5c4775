ketl_add_test(support_utilities_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/text_utils_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_utils_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screen_geometry_test.cpp
  LIBS ketl_support)

# The platform services behind the general utilities (identity, versions, last error).
ketl_add_test(platform_services_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_test.cpp
  LIBS ketl_platform ketl_config)
