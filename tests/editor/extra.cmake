# Screenshots go to <build dir>/screenshots (build output, never committed).
target_compile_definitions(${name} PRIVATE MIRRA_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
