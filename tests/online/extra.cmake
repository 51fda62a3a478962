# The tests' feeds and keys are signed once per build into mirra_feeds_dir (tests/CMakeLists.txt)
# by the Python signer beside them (never by the code under test); the feed server script runs
# from the sources.
add_custom_command(OUTPUT ${mirra_feeds_dir}/masked.txt
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${mirra_feeds_dir}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/make_feeds.py ${mirra_feeds_dir}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_feeds.py ${PROJECT_SOURCE_DIR}/scripts/feed_tools.py
    COMMENT "Signing the online test feeds")
add_custom_target(mirra_online_feeds DEPENDS ${mirra_feeds_dir}/masked.txt)
add_dependencies(${name} mirra_online_feeds)
