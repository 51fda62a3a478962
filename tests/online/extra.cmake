# The tests run the Python feed signer and server that sit beside them.
target_compile_definitions(${name} PRIVATE MIRRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
