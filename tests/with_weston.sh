#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# Runs a command as a native Wayland client of a headless compositor of its
# own, then ends the compositor. Usage: with_weston.sh COMMAND [ARGS...]
set -euo pipefail

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
socket=quindle-test
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
  --log="$runtime/weston.log" &
weston=$!
trap 'kill "$weston" 2>/dev/null; wait "$weston" 2>/dev/null; rm -rf "$runtime"' EXIT
for _ in $(seq 100); do
  [[ -S "$runtime/$socket" ]] && break
  sleep 0.1
done
[[ -S "$runtime/$socket" ]] || { cat "$runtime/weston.log" >&2; exit 1; }

# The headless compositor has no seat, and Qt 6.4's Wayland input method
# crashes without one; the compose input method needs none.
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland QT_IM_MODULE=compose
"$@"
