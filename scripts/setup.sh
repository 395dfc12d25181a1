#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Idempotent: silent and quick when everything is already present.
set -euo pipefail

packages=(
  g++ cmake make clang-format
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev sqlite3 libqt6sql6-sqlite
  unixodbc unixodbc-dev odbcinst tdsodbc libsqliteodbc
  libgtest-dev libgmock-dev libbenchmark-dev
  freetds-bin python3-tds
  doxygen graphviz dpkg-dev
  xvfb xauth fonts-dejavu-core fonts-dejavu-extra
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Node.js and npm for the tedious client test: Debian's, unless the machine already has a Node.js
# (whose own npm conflicts with Debian's package).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "setup: installing nodejs npm"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm \
    >/dev/null || echo "setup: nodejs/npm could not be installed; the tedious test will be skipped" >&2
fi

# The npm client tedious for the TDS listener's tests, kept out of the source tree; the tests look
# for it in DIGEST_NODE_DIR (default ~/.cache/digest-node) and are skipped without it.
node_dir=${DIGEST_NODE_DIR:-$HOME/.cache/digest-node}
if command -v npm >/dev/null && [[ ! -d $node_dir/node_modules/tedious ]]; then
  echo "setup: installing tedious into $node_dir"
  mkdir -p "$node_dir"
  npm install --prefix "$node_dir" --no-audit --no-fund --silent tedious@18 >/dev/null ||
    echo "setup: tedious could not be installed; its client test will be skipped" >&2
fi
