# Panel tests draw into images and some ask for the pointer; they run under Xvfb with the X
# error handler the clipboard tests use. Screenshots go to <build dir>/screenshots.
find_package(X11 REQUIRED)
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/clipboard/XErrorHandler.cpp)
target_link_libraries(${name} PRIVATE X11::X11)
target_compile_definitions(${name} PRIVATE MIRRA_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
