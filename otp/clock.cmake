# The corrected clock: monotonic tick, zone conversion, the clock anchored at start and the
# clock line text.
add_library(ketl_clock STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp)
target_link_libraries(ketl_clock PUBLIC ketl_otp_codes PRIVATE ketl_warnings)
