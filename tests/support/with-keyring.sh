#!/usr/bin/env bash
# Starts a private GNOME Keyring (Secret Service) inside the current D-Bus session, unlocked with an empty
# password, then runs the given command.
set -euo pipefail
eval "$(echo | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
exec "$@"
