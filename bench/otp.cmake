# TOTP against liboath and the one-shot OpenSSL HMAC floor; VaultDecrypt per call.
find_package(benchmark REQUIRED)
pkg_check_modules(LIBOATH IMPORTED_TARGET liboath)

add_executable(bench_totp ${CMAKE_CURRENT_LIST_DIR}/bench_totp.cpp)
target_link_libraries(bench_totp PRIVATE ketl_otp_codes ketl_crypto OpenSSL::Crypto benchmark::benchmark ketl_warnings)
set_target_properties(bench_totp PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
if(LIBOATH_FOUND)
  target_link_libraries(bench_totp PRIVATE PkgConfig::LIBOATH)
  target_compile_definitions(bench_totp PRIVATE HAVE_LIBOATH=1)
else()
  message(STATUS "liboath not found: bench_totp leaves out the liboath case (bench/setup.sh installs it)")
  target_compile_definitions(bench_totp PRIVATE HAVE_LIBOATH=0)
endif()
