#!/usr/bin/env bash
# Runs the setup page's browser tests under Node's test runner. Their one npm package
# is installed from the lock file first when node_modules is missing or older than it.
set -euo pipefail

install_if_stale() {
  local stamp=node_modules/.package-lock.json
  if [[ ! -f $stamp || package-lock.json -nt $stamp || package.json -nt $stamp ]]; then
    npm ci --no-audit --no-fund
  fi
}

main() {
  cd "$(dirname "$0")"
  # Several build trees may run this at once: install under a lock on this folder.
  exec 9<.
  flock 9
  install_if_stale
  flock -u 9
  exec node --test --test-concurrency=2 "$@"
}

main "$@"
