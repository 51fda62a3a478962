# The layer's objects linked into the test itself, so a test can reach the processor behind
# the C calls; the host harness of tests/clap is shared.
target_link_libraries(${name} PRIVATE mirra_clap_layer ${CMAKE_DL_LIBS})
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/clap/ClapTestHost.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/clap)
add_dependencies(${name} MIRRA46_CLAP)
