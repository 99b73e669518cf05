#!/usr/bin/env bash
# Signs one Windows program, DLL or installer in place with Authenticode,
# through a key that never leaves its hardware token or cloud HSM: the key is
# reached by its PKCS#11 module (a USB token's, or a cloud KMS's such as
# Google Cloud KMS's libkmsp11), osslsigncode only hands it the digest.
# This is the signing command the release gives the build
# (VARNEL_SIGN_COMMAND): CPack runs it on every .exe and .dll before packing,
# makensis on the uninstaller and the installer (docs/releasing.md).
#
# Usage: scripts/codesign.sh FILE
# Read from the environment (none of them secret except the PIN):
#   VARNEL_SIGNING_PKCS11_MODULE   the PKCS#11 module (.so)
#   VARNEL_SIGNING_KEY             the private key's PKCS#11 URI (pkcs11:token=...;object=...)
#   VARNEL_SIGNING_CERTIFICATE     the certificate and its chain, a PEM file
#   VARNEL_SIGNING_TIMESTAMP_URL   the authority's RFC 3161 time-stamping server
#                                  (empty: no time stamp, for tests only)
#   VARNEL_SIGNING_PIN             the token's PIN, when it has one (given
#                                  through standard input, never on a command line)
set -euo pipefail

fail() { echo "codesign: $*" >&2; exit 1; }
[ $# -eq 1 ] || fail "usage: codesign.sh FILE"
file=$1
[ -f "$file" ] || fail "no such file: $file"
: "${VARNEL_SIGNING_PKCS11_MODULE:?VARNEL_SIGNING_PKCS11_MODULE is not set}"
: "${VARNEL_SIGNING_KEY:?VARNEL_SIGNING_KEY (the PKCS#11 URI of the key) is not set}"
: "${VARNEL_SIGNING_CERTIFICATE:?VARNEL_SIGNING_CERTIFICATE is not set}"
[ -f "$VARNEL_SIGNING_PKCS11_MODULE" ] || fail "no PKCS#11 module at $VARNEL_SIGNING_PKCS11_MODULE"
[ -f "$VARNEL_SIGNING_CERTIFICATE" ] || fail "no certificate file at $VARNEL_SIGNING_CERTIFICATE"
# Installed where missing: the signer may run in a tree of its own (the Windows check's).
source "$(dirname "$0")/lib.sh"
install_missing osslsigncode libengine-pkcs11-openssl

signed=$(mktemp "$file.signing.XXXXXX")
trap 'rm -f "$signed"' EXIT
# osslsigncode reaches the module through libp11's OpenSSL engine, "pkcs11".
arguments=(sign -pkcs11module "$VARNEL_SIGNING_PKCS11_MODULE"
  -key "$VARNEL_SIGNING_KEY" -certs "$VARNEL_SIGNING_CERTIFICATE"
  -h sha256 -n Varnel -i https://github.com/varnel/varnel)
[ -z "${VARNEL_SIGNING_TIMESTAMP_URL:-}" ] || arguments+=(-ts "$VARNEL_SIGNING_TIMESTAMP_URL")
[ -z "${VARNEL_SIGNING_PIN:-}" ] || arguments+=(-readpass /dev/stdin)
arguments+=(-in "$file" -out "$signed")

# osslsigncode writes a new file; it replaces the original only when whole.
rm -f "$signed"
printf '%s' "${VARNEL_SIGNING_PIN:-}" | osslsigncode "${arguments[@]}" >/dev/null ||
  fail "signing $file failed"
chmod --reference="$file" "$signed"
mv -f "$signed" "$file"
