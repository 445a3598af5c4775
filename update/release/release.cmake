# The release tool: keys, signatures and the update server's folder from a build.
add_library(ketl_release_tool STATIC ${CMAKE_CURRENT_LIST_DIR}/release_tool.cpp)
target_link_libraries(ketl_release_tool PUBLIC ketl_update_signature ketl_crypto PRIVATE ZLIB::ZLIB ketl_warnings)
add_executable(ketl-release ${CMAKE_CURRENT_LIST_DIR}/release_main.cpp)
target_link_libraries(ketl-release PRIVATE ketl_release_tool ketl_warnings)
