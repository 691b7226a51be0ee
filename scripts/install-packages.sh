#!/usr/bin/env bash
# Installs the Debian packages named in the given lists (one package a line, # starts a comment)
# that are not installed yet, with apt-get as root or through sudo. Without either it prints the
# apt-get command to run as root and fails.
set -euo pipefail
(($#)) || { echo "usage: $0 LIST..." >&2; exit 2; }
missing=()
for list in "$@"; do
  while read -r pkg _; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
  done < "$list"
done
((${#missing[@]})) || exit 0

apt_get=(apt-get -o DPkg::Lock::Timeout=600)
install_cmd=("${apt_get[@]}" install -y --no-install-recommends "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  {
    echo "These Debian packages are missing: ${missing[*]}"
    echo "Installing them needs root, and sudo is not installed. Run as root, then try again:"
    echo "  ${apt_get[*]} update && ${install_cmd[*]}"
  } >&2
  exit 1
fi
echo "installing: ${missing[*]}"
"${as_root[@]}" "${apt_get[@]}" update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${install_cmd[@]}" -qq
