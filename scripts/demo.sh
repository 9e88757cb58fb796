#!/usr/bin/env bash
# Installs what is missing, builds, and renders the embedded test signal through the equaliser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
mkdir -p out
build/host/velmo-host render -o out/velmo-demo.wav
