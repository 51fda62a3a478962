#!/bin/sh
# Usage: scripts/mask-feed-key.sh PUBLIC.pem > online/FeedKeyData.h
exec /usr/bin/python3 "$(dirname "$0")/feed_tools.py" mask "$@"
