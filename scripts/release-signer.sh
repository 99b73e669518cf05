#!/usr/bin/env bash
# Sets up the release's signer in DIR and prints the signing command to give
# the build (VARNEL_SIGN_COMMAND): the key's PKCS#11 module, downloaded and
# checked against its SHA-256, the certificate, the module's configuration,
# and DIR/sign.sh, which runs scripts/codesign.sh with all of it. Prints
# nothing, with a notice, when no key is configured. Run by the release
# workflow with its repository variables; none of them is secret.
#
# Usage: scripts/release-signer.sh DIR
# Read from the environment:
#   SIGNING_KEY_URI                the key's PKCS#11 URI (empty: nothing is signed)
#   SIGNING_PKCS11_MODULE_URL      where the module is: a .so, or a .tar.gz holding one
#   SIGNING_PKCS11_MODULE_SHA256   that download's SHA-256
#   SIGNING_PKCS11_CONFIG          the module's configuration, if it takes one
#                                  (Google Cloud KMS's: KMS_PKCS11_CONFIG)
#   SIGNING_CERTIFICATE            the certificate and its chain, PEM
#   SIGNING_TIMESTAMP_URL          the authority's RFC 3161 time-stamping server
#   GOOGLE_APPLICATION_CREDENTIALS the cloud sign-in's credential file, if any
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
source "$source_dir/scripts/lib.sh"
error() { echo "::error::$*" >&2; exit 1; }
[ $# -eq 1 ] || error "usage: release-signer.sh DIR"

if [ -z "${SIGNING_KEY_URI:-}" ]; then
  echo "::notice::No SIGNING_KEY_URI variable: the programs, the ZIP and the installer are not signed" >&2
  exit 0
fi
for name in SIGNING_PKCS11_MODULE_URL SIGNING_PKCS11_MODULE_SHA256 SIGNING_CERTIFICATE SIGNING_TIMESTAMP_URL; do
  [ -n "${!name:-}" ] || error "SIGNING_KEY_URI is set but the variable $name is not"
done
install_missing curl ca-certificates osslsigncode libengine-pkcs11-openssl

mkdir -p "$1"
dir=$(cd "$1" && pwd)
download=$dir/module.download
curl --fail --silent --show-error --location --output "$download" "$SIGNING_PKCS11_MODULE_URL" ||
  error "cannot download the PKCS#11 module from $SIGNING_PKCS11_MODULE_URL"
# Code from elsewhere runs only once it is the file the repository names.
echo "$SIGNING_PKCS11_MODULE_SHA256  $download" | sha256sum --check --strict --quiet ||
  error "the PKCS#11 module from $SIGNING_PKCS11_MODULE_URL is not the one SIGNING_PKCS11_MODULE_SHA256 names"
case $SIGNING_PKCS11_MODULE_URL in
  *.tar.gz|*.tgz)
    mkdir -p "$dir/module"
    tar xzf "$download" -C "$dir/module"
    module=$(find "$dir/module" -name '*.so' -type f | head -n 1)
    [ -n "$module" ] || error "no PKCS#11 module (.so) in $SIGNING_PKCS11_MODULE_URL"
    ;;
  *) module=$dir/module.so; mv -f "$download" "$module" ;;
esac
rm -f "$download"
printf '%s\n' "$SIGNING_CERTIFICATE" >"$dir/certificate.pem"
printf '%s\n' "${SIGNING_PKCS11_CONFIG:-}" >"$dir/module-config.yaml"

# What codesign.sh reads, written into the command itself: the build may
# run it in a tree of its own, which keeps only VARNEL_* variables.
{
  echo '#!/bin/bash'
  printf 'export VARNEL_SIGNING_PKCS11_MODULE=%q\n' "$module"
  printf 'export VARNEL_SIGNING_KEY=%q\n' "$SIGNING_KEY_URI"
  printf 'export VARNEL_SIGNING_CERTIFICATE=%q\n' "$dir/certificate.pem"
  printf 'export VARNEL_SIGNING_TIMESTAMP_URL=%q\n' "$SIGNING_TIMESTAMP_URL"
  printf 'export KMS_PKCS11_CONFIG=%q\n' "$dir/module-config.yaml"
  [ -z "${GOOGLE_APPLICATION_CREDENTIALS:-}" ] ||
    printf 'export GOOGLE_APPLICATION_CREDENTIALS=%q\n' "$GOOGLE_APPLICATION_CREDENTIALS"
  printf 'exec %q "$1"\n' "$source_dir/scripts/codesign.sh"
} >"$dir/sign.sh"
chmod +x "$dir/sign.sh"
echo "$dir/sign.sh"
