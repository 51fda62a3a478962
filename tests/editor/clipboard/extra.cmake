# Every test process shares one X server, and so one clipboard.
set(mirra_test_properties RESOURCE_LOCK x11-clipboard)
