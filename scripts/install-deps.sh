#!/bin/sh
# Installs the Debian packages the build and the tests need, only those missing.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config git libgtest-dev libgmock-dev \
libbenchmark-dev nlohmann-json3-dev libbrotli-dev libasio-dev zlib1g-dev libpng-dev libmount-dev \
libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth dbus dbus-x11 \
e2fsprogs util-linux procps gdu python3 chromium \
dpkg-dev desktop-file-utils x11-utils x11-xkb-utils xkb-data libxtst6 gvfs libglib2.0-bin \
locales lintian"

# Root runs apt itself; anyone else through sudo. sudo resets the environment,
# so the debconf front end is passed on the command line through env.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
apt_get() {
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get "$@"
}

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  echo "Installing:$missing"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends $missing
fi

# Node comes with the machine (npm with it); Debian's own build only when absent.
if ! command -v npm >/dev/null 2>&1; then
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends nodejs npm
fi

# The Node 18 check downloads Debian's own nodejs: apt must know it even
# when every package above was there already (an image with empty lists).
if ! apt-cache madison nodejs 2>/dev/null | grep -q ' 18\.'; then
  apt_get update -qq
fi

# The web page's packages, from its lock file.
"$(dirname "$0")/install-npm.sh"
