# The drawn gradient progress bar (countdown bar of the main window).
if(KETL_BUILD_GUI)
  add_library(ketl_progress_bar STATIC
    ${CMAKE_CURRENT_LIST_DIR}/al_progress_bar.h
    ${CMAKE_CURRENT_LIST_DIR}/al_progress_bar.cpp
  )
  set_target_properties(ketl_progress_bar PROPERTIES AUTOMOC ON)
  target_link_libraries(ketl_progress_bar PUBLIC Qt6::Widgets PRIVATE ketl_warnings)
endif()
