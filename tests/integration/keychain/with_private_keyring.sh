#!/bin/sh
# Runs a program against a private Secret Service: its own HOME and runtime folder, its own D-Bus
# session, and a keyring daemon unlocked with a throwaway password. Nothing of the user's keyring
# is touched.
set -eu
program="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 700 "$scratch/home" "$scratch/runtime"
HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/home/.local/share" \
XDG_CONFIG_HOME="$scratch/home/.config" \
  dbus-run-session -- sh -c 'eval "$(printf %s throwaway | gnome-keyring-daemon --unlock --components=secrets)"; "$0"' \
  "$program"
