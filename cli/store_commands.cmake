# The store commands of authenticator-cli (list, add, remove, codes).
target_sources(ketl_cli PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/store_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_commands.cpp)
target_link_libraries(ketl_cli PRIVATE
  ketl_storage ketl_site_code ketl_site_validation ketl_support ketl_platform)
