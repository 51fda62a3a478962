# The editor in a window of the test's own on the X server (Xvfb): the built plug-in through
# its C ABI, with the host harness of tests/clap and an X error handler.
find_package(X11 REQUIRED)
target_sources(${name} PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/clap/ClapTestHost.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core/clipboard/XErrorHandler.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/clap)
target_include_directories(${name} SYSTEM PRIVATE ${MIRRA_CLAP_INCLUDE_DIR})
target_link_libraries(${name} PRIVATE X11::X11 ${CMAKE_DL_LIBS})
add_dependencies(${name} MIRRA46_CLAP)
