#!/usr/bin/env bash
# Records zelkor's answers on the shared instances (--record DIR) or checks
# that a build gives the same ones (--compare DIR); see bench/answers.py.
set -euo pipefail
cd "$(dirname "$0")/.."
case " $* " in
  *" --zelkor"*|*" --from"*) ;;
  *) [ -x build/zelkor ] || scripts/build.sh >/dev/null ;;
esac
exec python3 bench/answers.py "$@"
