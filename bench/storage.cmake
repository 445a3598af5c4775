# A code refresh over 1,000 stored sites against the bare OpenSSL calls it needs.
find_package(benchmark REQUIRED)
add_executable(bench_vault_refresh ${CMAKE_CURRENT_LIST_DIR}/bench_vault_refresh.cpp)
target_link_libraries(bench_vault_refresh PRIVATE
  ketl_site_code ketl_storage ketl_otp_codes ketl_crypto OpenSSL::Crypto benchmark::benchmark ketl_warnings)
set_target_properties(bench_vault_refresh PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
