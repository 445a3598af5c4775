# Error texts for OS error codes and for the HTTP layer's transport codes.
include(CheckSymbolExists)
set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
check_symbol_exists(strerrordesc_np "string.h" KETL_HAVE_STRERRORDESC_NP)
check_symbol_exists(strerrorname_np "string.h" KETL_HAVE_STRERRORNAME_NP)
unset(CMAKE_REQUIRED_DEFINITIONS)

add_library(ketl_errors STATIC
  ${CMAKE_CURRENT_LIST_DIR}/inet_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_text.cpp
)
target_link_libraries(ketl_errors PUBLIC ketl_platform PRIVATE ketl_warnings)
if(KETL_HAVE_STRERRORDESC_NP AND KETL_HAVE_STRERRORNAME_NP)
  target_compile_definitions(ketl_errors PRIVATE HAVE_STRERRORDESC_NP=1)
else()
  target_compile_definitions(ketl_errors PRIVATE HAVE_STRERRORDESC_NP=0)
endif()
