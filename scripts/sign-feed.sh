#!/bin/sh
# Usage: scripts/sign-feed.sh /path/outside/the/repository/PRIVATE.pem feed.json > mirra-46.json
exec /usr/bin/python3 "$(dirname "$0")/feed_tools.py" sign "$@"
