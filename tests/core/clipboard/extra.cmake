# Clipboard tests run against a real X server (Xvfb) and need their own X error handler.
find_package(X11 REQUIRED)
target_link_libraries(${name} PRIVATE X11::X11)
# Every test process shares one X server, and so one clipboard.
set(mirra_test_properties RESOURCE_LOCK x11-clipboard)
