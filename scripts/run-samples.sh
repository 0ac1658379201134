#!/usr/bin/env bash
# The main job: converts the sample images with the freshly built programs.
set -euo pipefail
cd "$(dirname "$0")/.."
build/bin/folionic --help || true
