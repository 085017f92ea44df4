#!/usr/bin/env bash
# Fails when a source file includes a folder above its own, or one its folder is kept apart from. The
# folders from ground to roof, as ARCHITECTURE.md describes them; a folder may include itself and any folder
# before it, except those kept apart below.
set -euo pipefail
cd "$(dirname "$0")/.."

order=(base config shell shell/fake shell/gtk dispatch tokens window syncthing browse commands monitor autoupdate app)
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

# "folder:included" pairs that the order allows and the design does not: the engine takes the runtime, not
# the command machinery's App.
kept_apart=(syncthing:dispatch)
declare -A apart
for pair in "${kept_apart[@]}"; do apart[$pair]=1; done

# The folder a path names: shell/gtk and shell/fake count apart from the shell's interface.
folder_of() {
  case "$1" in
    shell/gtk/*) echo shell/gtk ;;
    shell/fake/*) echo shell/fake ;;
    *) echo "${1%%/*}" ;;
  esac
}

status=0
while IFS= read -r file; do
  own=$(folder_of "${file#src/}")
  if [[ -z ${rank[$own]+x} ]]; then
    echo "$file: folder '$own' is not in the layout order" >&2
    status=1
    continue
  fi
  while IFS= read -r included; do
    target=$(folder_of "$included")
    [[ -z ${rank[$target]+x} ]] && continue  # not one of the project's folders
    if ((rank[$target] > rank[$own])); then
      echo "$file: includes $included, above $own" >&2
      status=1
    elif [[ -n ${apart[$own:$target]+x} ]]; then
      echo "$file: includes $included, which $own keeps apart from" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find src config -name '*.cpp' -o -name '*.hpp' | sort)
exit $status
