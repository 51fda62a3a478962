# The editor driven by real X input under a window manager, each test on an X server of its own
# (support/with-window-manager.sh): the focus goes where the server puts it, and no other test's
# windows take it.
find_package(X11 REQUIRED)
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/XUser.cpp)
target_link_libraries(${name} PRIVATE X11::X11 X11::Xtst)
set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/support/with-window-manager.sh)
