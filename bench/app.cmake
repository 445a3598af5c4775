# The reference window for the start-up benchmark (bench/startup.bench.sh): a bare Qt window
# that changes a clock line and a bar once a second. Not a Google Benchmark program, so it
# does not carry the bench_ prefix that bench/run-all.sh runs.
if(KETL_BUILD_GUI)
  add_executable(idle_reference ${CMAKE_CURRENT_LIST_DIR}/idle_reference.cpp)
  target_link_libraries(idle_reference PRIVATE Qt6::Widgets ketl_warnings)
  set_target_properties(idle_reference PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
