# The site dialog with real widgets on the offscreen platform.
if(KETL_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  ketl_add_test(site_dialog_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/site_dialog_test.cpp
    LIBS ketl_site_dialog ketl_qr_window ketl_qr_unlock ketl_storage ketl_crypto Qt6::Test
    QT)
endif()
