#!/usr/bin/env bash
# Fails when a module of the page imports from a folder of ui/src above its own. The folders from ground to
# roof, as ARCHITECTURE.md describes them; a folder may import itself and any folder before it. main.tsx,
# the page's entry, stands above them all.
set -euo pipefail
cd "$(dirname "$0")/../ui/src"

order=(testing text theme config shell service status sync components screens app)
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done
rank[.]=${#order[@]}

# The main screen's own folders, ordered the same way: polls and events, the location change (it reads the
# overview; the settings view places it), the files' delete and move with their dialogs (the screen places
# them), the rows drawn in every list, the waiting batches (their card draws rows), the views (they draw
# cards). The screen's own files hold them together and stand outside this order.
main_order=(refresh location files rows batches views)
declare -A main_rank
for i in "${!main_order[@]}"; do main_rank[${main_order[$i]}]=$i; done

# The top folder of a path relative to ui/src; "." for a file at its top.
folder_of() {
  case "$1" in
    */*) echo "${1%%/*}" ;;
    *) echo . ;;
  esac
}

# The main screen's folder that holds a path relative to ui/src; empty outside them.
main_folder_of() {
  case "$1" in
    screens/main/*/*)
      local below=${1#screens/main/}
      echo "${below%%/*}"
      ;;
  esac
}

status=0
while IFS= read -r file; do
  own=$(folder_of "$file")
  if [[ -z ${rank[$own]+x} ]]; then
    echo "ui/src/$file: folder '$own' is not in the layout order" >&2
    status=1
    continue
  fi
  own_main=$(main_folder_of "$file")
  if [[ -n $own_main && -z ${main_rank[$own_main]+x} ]]; then
    echo "ui/src/$file: folder 'screens/main/$own_main' is not in the layout order" >&2
    status=1
    continue
  fi
  # Relative imports, re-exports, side-effect imports and mocked modules alike.
  while IFS= read -r imported; do
    target=$(realpath -m --relative-to=. "$(dirname "$file")/$imported")
    if [[ $target == ../* ]]; then
      echo "ui/src/$file: imports $imported, outside ui/src" >&2
      status=1
      continue
    fi
    folder=$(folder_of "$target")
    [[ -d $target ]] && folder=${target%%/*} # a folder's index module
    [[ -z ${rank[$folder]+x} ]] && continue # a file of its own at the top, such as vite-env.d.ts
    if ((rank[$folder] > rank[$own])); then
      echo "ui/src/$file: imports $imported, above $own" >&2
      status=1
    fi
    target_main=$(main_folder_of "$target")
    [[ -d $target ]] && target_main=$(main_folder_of "$target/")
    if [[ -n $own_main && -n $target_main && -n ${main_rank[$target_main]+x} ]] &&
      ((main_rank[$target_main] > main_rank[$own_main])); then
      echo "ui/src/$file: imports $imported, above screens/main/$own_main" >&2
      status=1
    fi
  done < <(grep -oE '(from|import|mock)\(?\s*"\.{1,2}/[^"]*"' "$file" | sed -E 's/.*"(.*)"/\1/')
done < <(find . -type f \( -name '*.ts' -o -name '*.tsx' \) -printf '%P\n' | sort)
exit $status
