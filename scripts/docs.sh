#!/usr/bin/env bash
# Builds the API reference of the public headers with Doxygen into build/docs/html; any warning
# (an undocumented public class or function, a broken command) fails it.
#   DIGEST_DOCS_DIR  output folder (default: build/docs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${DIGEST_DOCS_DIR:-$root/build/docs}
if ! command -v doxygen >/dev/null || ! command -v dot >/dev/null; then
  "$root/scripts/setup.sh"
fi
mkdir -p "$out"

# The public headers: what each library names in digest_public_headers(...).
headers=()
for list in "$root"/src/*/CMakeLists.txt; do
  folder=$(dirname "$list")
  while read -r header; do
    headers+=("$folder/$header")
  done < <(awk '/digest_public_headers\(/ { inside = 1; next } inside && /\)/ { inside = 0 }
                inside { for (i = 1; i <= NF; i++) if ($i ~ /\.h$/) print $i }' "$list")
done

# The main page: the README's sections for application developers, with links made plain (they
# lead into the source tree) and pictures taken from docs/.
section() { # the README's section from heading $1 to the next heading of its level or above
  awk -v start="$1" -v stop="$2" 'index($0, start) == 1 { keep = 1; print; next }
                                   keep && ($0 ~ stop) { keep = 0 } keep' "$root/README.md"
}
{
  section "## Using the library from an application" "^(## |### Adding a library)"
  section "## Connection strings" "^## "
} |
  sed -E -e '1s/.*/# Using the library from an application {#mainpage}/' \
         -e 's/^## Connection strings/## Connection strings {#connection-strings}/' \
         -e 's/^### Debian packages/### Debian packages {#debian-packages}/' \
         -e 's/^###/##/' \
         -e 's/!\[([^]]*)\]\(docs\/([^)]*)\)/![\1](\2)/g' \
         -e 's/([^!])\[([^]]*)\]\(([^)#][^)]*)\)/\1\2/g' \
         -e 's/^\[([^]]*)\]\(([^)#][^)]*)\)/\1/g' >"$out/mainpage.md"

{
  cat "$root/docs/Doxyfile"
  echo "OUTPUT_DIRECTORY = \"$out\""
  echo "STRIP_FROM_PATH = \"$root/src\""
  echo "STRIP_FROM_INC_PATH = \"$root/src\""
  echo "IMAGE_PATH = \"$root/docs\""
  echo "USE_MDFILE_AS_MAINPAGE = \"$out/mainpage.md\""
  echo "WARN_LOGFILE = \"$out/warnings.txt\""
  printf 'INPUT = "%s" "%s"' "$out/mainpage.md" "$root/docs/concepts.md"
  printf ' \\\n "%s"' "${headers[@]}"
  echo
} >"$out/Doxyfile"

rm -rf "$out/html"
if ! (cd "$out" && doxygen Doxyfile) || [[ -s $out/warnings.txt ]]; then
  cat "$out/warnings.txt" >&2
  echo "docs: failed" >&2
  exit 1
fi
echo "docs: $out/html/index.html"
