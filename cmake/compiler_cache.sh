#!/bin/sh
# Runs a compile through the compiler cache (its path is the first argument, the compile follows).
# A precompiled header is made anew from a header that changed while the one made before still lies
# where it goes: the cache then keys the compile on that old file instead of the headers it stands
# for, and hands back the old header's result whenever it saw that file before, in this build folder
# or in a clone's. Removing the old file first keys the compile on the headers themselves.
cache=$1
shift
previous=
for argument in "$@"; do
  if [ "$previous" = -o ]; then
    case $argument in *.gch) rm -f -- "$argument" ;; esac
  fi
  previous=$argument
done
exec "$cache" "$@"
