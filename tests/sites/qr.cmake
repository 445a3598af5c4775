# QR symbols, their pictures read back by a real QR reader, and the QR code window.
if(KETL_BUILD_GUI)
  ketl_add_test(qr_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/qr_test.cpp
    LIBS ketl_qr_window ketl_qr_image ketl_otpauth
    QT)
endif()
