#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the app need.
# Idempotent: quiet and quick when everything is already there. Run as root.
set -euo pipefail

packages=(
  build-essential clang cmake ninja-build pkg-config git mold
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-translations-l10n
  qt6-webengine-dev
  libgl-dev libxkbcommon-dev
  libsimdjson-dev
  libqpdf-dev qpdf zlib1g-dev
  libzip-dev
  libzxing-dev
  libsodium-dev
  libpoppler-qt6-dev poppler-utils libjpeg-dev
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-nld tesseract-ocr-eng
  libcanberra-dev
  libcups2-dev cups-daemon cups-client
  libssl-dev curl
  qtkeychain-qt6-dev gnome-keyring
  fonts-lmodern fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  libgtest-dev libgmock-dev
  xvfb xauth libxtst-dev openbox
  shared-mime-info xdg-utils libfile-mimeinfo-perl desktop-file-utils
  libreoffice-calc-nogui
  fusefat exfat-fuse dosfstools exfatprogs
)

# What is installed, by package name and by every name an installed package provides (a
# virtual name such as libqt6svg6-dev is never installed itself).
declare -A installed=()
while read -r status names; do
  [ "${status:1:1}" = "i" ] || continue
  for name in ${names//,/ }; do
    case "$name" in '('*|*')'|=*|'<'*|'>'*) continue ;; esac
    installed["${name%%:*}"]=1
  done
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}, ${Provides}\n' 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The real Qwen3 tokenizer for the helper's tokenizer tests, into a cache outside the tree.
"$(dirname "${BASH_SOURCE[0]}")/fetch-qwen-tokenizer.sh"
