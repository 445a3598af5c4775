# The progress bar drawn into images on the offscreen platform.
if(KETL_BUILD_GUI)
  ketl_add_test(support_progress_bar_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/progress_bar_test.cpp
    LIBS ketl_progress_bar
    QT)
endif()
