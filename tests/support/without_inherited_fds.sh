#!/usr/bin/env bash
# Runs COMMAND with no file descriptor open but 0, 1 and 2. mmdebstrap names the descriptor of
# its own pipe in the shell commands it gives apt, and dash reads only one digit there: under a
# busy CTest, whose tests inherit descriptors, its pipe got 11 and every package download failed.
# usage: without_inherited_fds.sh COMMAND...
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  if [ "$fd" -gt 2 ]; then eval "exec $fd>&-"; fi
done
exec "$@"
