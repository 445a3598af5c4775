# The keyed byte scrambler for values kept readable-but-not-plain (the updater's credentials).
add_library(ketl_scrambler STATIC ${CMAKE_CURRENT_LIST_DIR}/kv_encrypt_string.cpp)
target_link_libraries(ketl_scrambler PRIVATE ketl_crypto ketl_warnings)
