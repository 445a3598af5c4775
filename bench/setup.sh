#!/usr/bin/env bash
# The benchmarks compare our code with reference libraries; install those too.
set -euo pipefail
"$(dirname "$0")/../scripts/install-deps.sh" liboath-dev
