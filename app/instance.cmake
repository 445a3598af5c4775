# One instance per user: the hand-over messages (plain C++) and the socket that carries them.
add_library(ketl_handover STATIC ${CMAKE_CURRENT_LIST_DIR}/handover_message.cpp)
target_link_libraries(ketl_handover PUBLIC ketl_support ketl_desktop PRIVATE ketl_warnings)

add_library(ketl_instance_channel STATIC ${CMAKE_CURRENT_LIST_DIR}/instance_channel.cpp)
target_link_libraries(ketl_instance_channel
  PUBLIC ketl_handover ketl_desktop Qt6::Core Qt6::Network
  PRIVATE ketl_warnings)

# The registration run and the start-up rule that launches it.
add_library(ketl_program_modes STATIC ${CMAKE_CURRENT_LIST_DIR}/program_modes.cpp)
target_link_libraries(ketl_program_modes PUBLIC ketl_desktop PRIVATE ketl_warnings)

target_link_libraries(authenticator PRIVATE ketl_instance_channel ketl_program_modes)
