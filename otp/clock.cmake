# The corrected clock: monotonic tick, zone conversion, the clock anchored at start, the clock
# line text, and the offset measurement against the time service.
add_library(ketl_clock STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_resync.cpp)
target_link_libraries(ketl_clock PUBLIC ketl_otp_codes ketl_net PRIVATE ketl_support ketl_warnings)
