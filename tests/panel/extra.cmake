# Panel tests draw into images and some ask for the pointer; they run under Xvfb with the X
# error handler the clipboard tests use.
find_package(X11 REQUIRED)
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/clipboard/XErrorHandler.cpp)
target_link_libraries(${name} PRIVATE X11::X11)
