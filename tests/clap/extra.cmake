# The host test loads the built plug-in: it is built first and found by its path.
add_dependencies(${name} MIRRA46_CLAP)
target_include_directories(${name} SYSTEM PRIVATE ${MIRRA_CLAP_INCLUDE_DIR})
target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
