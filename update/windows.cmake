# The rich-text reader (plain C++) and the two update windows (Qt Widgets).
add_library(ketl_update_rtf STATIC ${CMAKE_CURRENT_LIST_DIR}/rtf_reader.cpp)
target_link_libraries(ketl_update_rtf PRIVATE ketl_warnings)

if(KETL_BUILD_GUI)
  add_library(ketl_update_windows STATIC
    ${CMAKE_CURRENT_LIST_DIR}/rtf_text_document.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frm_update_info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frm_kv_auto_update.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_windows.cpp
  )
  target_link_libraries(ketl_update_windows
    PUBLIC Qt6::Widgets ketl_update_rtf ketl_update
    PRIVATE ketl_net ketl_warnings)
endif()
