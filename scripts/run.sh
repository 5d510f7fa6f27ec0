#!/usr/bin/env bash
# A short demonstration through the library.
set -euo pipefail
cd "$(dirname "$0")/.."
exec build/dev/bin/morvane-demo
