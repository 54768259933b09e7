#!/bin/sh
# Builds the web page and runs its unit tests with Debian 12's own Node 18,
# whatever Node the machine has. Debian's packages are fetched once into
# BUILD/node18/debs and unpacked there; nothing is installed.
# Usage: test-node18.sh BUILD
set -eu
scripts=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1/node18"
dir=$(cd "$1/node18" && pwd)
debs=$dir/debs
root=$dir/root

# Debian's node loads acorn, cjs-module-lexer and undici from
# /usr/share/nodejs at start-up; of the libraries libnode108 links, only
# those this machine lacks are fetched.
version=$(apt-cache madison nodejs | awk '$3 ~ /^18\./ { print $3; exit }')
if [ -z "$version" ]; then
  echo "apt knows no Node 18 package: run apt-get update on a Debian 12 system." >&2
  exit 1
fi
missing_libs=$(apt-cache depends "libnode108=$version" |
  awk '$1 == "Depends:" && $2 ~ /^lib/ { print $2 }' | while read -r p; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
      echo "$p"
  done)
mkdir -p "$debs"
for spec in "nodejs=$version" "libnode108=$version" node-acorn \
  node-cjs-module-lexer node-undici $missing_libs; do
  name=${spec%%=*}
  if ! ls "$debs/${name}_"*.deb >/dev/null 2>&1; then
    (cd "$debs" && apt-get download -q "$spec")
  fi
done
rm -rf "$root"
for deb in "$debs"/*.deb; do dpkg -x "$deb" "$root"; done

# A private mount namespace lays the unpacked /usr/share over the real one,
# so that Node finds its built-in modules where Debian put them.
user_ns=""
if [ "$(id -u)" -ne 0 ]; then user_ns="-r"; fi
exec unshare $user_ns -m -- sh -eu -c '
  root=$1 scripts=$2 work=$3
  mount -t overlay overlay -o "lowerdir=$root/usr/share:/usr/share" /usr/share
  libnode=$(find "$root/usr/lib" -name "libnode.so.*" | head -n 1)
  export PATH="$root/usr/bin:$PATH" LD_LIBRARY_PATH="${libnode%/*}"
  if ldd "$root/usr/bin/node" | grep "not found" >&2; then
    echo "Node 18 lacks the libraries above." >&2; exit 1
  fi
  case $(node --version) in
    v18.*) echo "Page build and unit tests with Node $(node --version)" ;;
    *) echo "the unpacked Node is not version 18" >&2; exit 1 ;;
  esac
  "$scripts/build-ui.sh" "$work"
  # In the source folder: from the work copy, whose node_modules is a link
  # out of it, Vite refuses to load the modules that svelte nests in its own.
  cd "$scripts/../app/ui"
  node_modules/.bin/vitest run
' sh "$root" "$scripts" "$dir/ui"
