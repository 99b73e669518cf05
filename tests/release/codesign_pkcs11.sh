#!/usr/bin/env bash
# The release's signer (scripts/codesign.sh) on a key it cannot read: a
# SoftHSM token stands in for the hardware token or cloud HSM. The program
# it signs must verify against the certificate, its code must be unchanged,
# and a key that does not match the certificate, or a wrong PIN, must fail
# and leave the file as it was. Then as the release workflow sets it up
# (scripts/release-signer.sh): the module fetched by its address and
# checked, and the signature time-stamped by an authority (a local one).
# Usage: tests/release/codesign_pkcs11.sh PROGRAM.exe   (any unsigned PE file)
# Installs what is missing: softhsm2, opensc (pkcs11-tool), libengine-pkcs11-openssl, osslsigncode
# (Debian 12's 2.5 and 2.9 of Debian 13 and bookworm-backports both pass).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "codesign test: FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }
[ $# -eq 1 ] && [ -f "$1" ] || fail "usage: codesign_pkcs11.sh PROGRAM.exe"
source "$source_dir/scripts/lib.sh"
install_missing softhsm2 opensc libengine-pkcs11-openssl osslsigncode
module=/usr/lib/softhsm/libsofthsm2.so
[ -f "$module" ] || fail "SoftHSM is not installed (Debian's softhsm2)"

work=$(mktemp -d)
authority=
trap '[ -z "$authority" ] || kill "$authority"; rm -rf "$work"' EXIT
export SOFTHSM2_CONF=$work/softhsm2.conf
mkdir "$work/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\n' "$work/tokens" >"$SOFTHSM2_CONF"
softhsm2-util --init-token --free --label varnel-test --pin 4711 --so-pin 12345678 >/dev/null

# The signing key is made inside the token and stays there; the certificate
# (self-signed here, a certificate authority's in a release) holds its public half.
pkcs11() { pkcs11-tool --module "$module" --token-label varnel-test --login --pin 4711 "$@" >/dev/null 2>&1; }
pkcs11 --keypairgen --key-type rsa:3072 --label codesign --id 01 || fail "cannot make a key in the token"
pkcs11 --keypairgen --key-type rsa:3072 --label other --id 02 || fail "cannot make a second key in the token"
pkcs11-tool --module "$module" --token-label varnel-test --read-object --type pubkey --label codesign \
  -o "$work/public.der" >/dev/null 2>&1 || fail "cannot read the public key"
engine=$(openssl version -e | sed -n 's/^ENGINESDIR: "\(.*\)"$/\1/p')/pkcs11.so
printf '%s\n' 'openssl_conf = init' '[init]' 'engines = engines' '[engines]' 'pkcs11 = pkcs11' '[pkcs11]' \
  'engine_id = pkcs11' "dynamic_path = $engine" "MODULE_PATH = $module" '[req]' 'distinguished_name = name' '[name]' \
  >"$work/openssl.cnf"
OPENSSL_CONF=$work/openssl.cnf openssl req -new -x509 -days 2 -subj "/CN=Varnel test signer" \
  -engine pkcs11 -keyform engine -key "pkcs11:token=varnel-test;object=codesign;type=private;pin-value=4711" \
  -addext "extendedKeyUsage=codeSigning" -out "$work/certificate.pem" >/dev/null 2>&1 ||
  fail "cannot make the certificate through the token"

cp "$1" "$work/program.exe"
cp "$1" "$work/original.exe"
export VARNEL_SIGNING_PKCS11_MODULE=$module VARNEL_SIGNING_CERTIFICATE=$work/certificate.pem
export VARNEL_SIGNING_TIMESTAMP_URL=

# Must fail and leave the file alone: another key of the token, a wrong PIN.
if VARNEL_SIGNING_KEY="pkcs11:token=varnel-test;object=other;type=private" VARNEL_SIGNING_PIN=4711 \
    "$source_dir/scripts/codesign.sh" "$work/program.exe" 2>/dev/null &&
   osslsigncode verify -CAfile "$work/certificate.pem" -in "$work/program.exe" >/dev/null 2>&1; then
  fail "a signature by a key that is not the certificate's verifies"
fi
cp "$work/original.exe" "$work/program.exe"
export VARNEL_SIGNING_KEY="pkcs11:token=varnel-test;object=codesign;type=private"
if refusal=$(VARNEL_SIGNING_PIN=0000 "$source_dir/scripts/codesign.sh" "$work/program.exe" 2>&1); then
  fail "signing with a wrong PIN succeeded"
fi
grep -q "^codesign: signing .* failed$" <<<"$refusal" || { echo "$refusal"; fail "a wrong PIN failed for another reason"; }
cmp -s "$work/program.exe" "$work/original.exe" || fail "a failed signing changed the file"
note "refused: a wrong PIN, and a signature by a key that is not the certificate's does not verify"

VARNEL_SIGNING_PIN=4711 "$source_dir/scripts/codesign.sh" "$work/program.exe" ||
  fail "signing through the token failed"
report=$(osslsigncode verify -CAfile "$work/certificate.pem" -in "$work/program.exe" 2>&1) ||
  { echo "$report"; fail "the signed program does not verify against its certificate"; }
grep -q "Signature verification: ok" <<<"$report" || { echo "$report"; fail "no verified signature"; }
# Authenticode's digest covers the whole file but its signature: it must be the original's.
digest() { osslsigncode extract-data -h sha256 -in "$1" -out "$work/$2.data" >/dev/null && sha256sum <"$work/$2.data"; }
[ "$(digest "$work/program.exe" signed)" = "$(digest "$work/original.exe" original)" ] ||
  fail "signing changed more than the signature"
note "$(basename "$1") signed through the token and verified; apart from its signature it is the original"

# The release's set-up: no key, nothing to sign; a module that is not the
# one named, refused; then a signature with a time stamp.
[ -z "$(SIGNING_KEY_URI= "$source_dir/scripts/release-signer.sh" "$work/no-signer" 2>/dev/null)" ] ||
  fail "a signing command without a key"
openssl req -new -x509 -days 2 -nodes -newkey rsa:2048 -subj "/CN=Varnel test time-stamping authority" \
  -keyout "$work/tsa.key" -out "$work/tsa.pem" -addext "extendedKeyUsage=critical,timeStamping" >/dev/null 2>&1 ||
  fail "cannot make the time-stamping authority's certificate"
echo 01 >"$work/tsa-serial"
printf '%s\n' '[tsa]' 'default_tsa = authority' '[authority]' "serial = $work/tsa-serial" \
  "signer_cert = $work/tsa.pem" "signer_key = $work/tsa.key" 'signer_digest = sha256' \
  'default_policy = 1.2.3.4.1' 'digests = sha256' 'ess_cert_id_alg = sha256' >"$work/tsa.cnf"
python3 "$(dirname "$0")/timestamp_authority.py" "$work/tsa.cnf" >"$work/tsa.port" &
authority=$!
for _ in $(seq 50); do [ -s "$work/tsa.port" ] && break; sleep 0.1; done
[ -s "$work/tsa.port" ] || fail "the time-stamping authority did not start"

unset VARNEL_SIGNING_PKCS11_MODULE VARNEL_SIGNING_CERTIFICATE VARNEL_SIGNING_TIMESTAMP_URL VARNEL_SIGNING_KEY
export SIGNING_KEY_URI="pkcs11:token=varnel-test;object=codesign;type=private"
export SIGNING_PKCS11_MODULE_URL=file://$module
export SIGNING_CERTIFICATE=$(cat "$work/certificate.pem")
export SIGNING_TIMESTAMP_URL=http://127.0.0.1:$(cat "$work/tsa.port")/
if SIGNING_PKCS11_MODULE_SHA256=$(printf '0%.0s' $(seq 64)) \
    "$source_dir/scripts/release-signer.sh" "$work/wrong-signer" >/dev/null 2>&1; then
  fail "a PKCS#11 module that is not the one named was taken"
fi
export SIGNING_PKCS11_MODULE_SHA256=$(sha256sum <"$module" | cut -d' ' -f1)
command=$("$source_dir/scripts/release-signer.sh" "$work/signer") || fail "the release's signer could not be set up"
cp "$work/original.exe" "$work/stamped.exe"
VARNEL_SIGNING_PIN=4711 "$command" "$work/stamped.exe" || fail "the release's signing command failed"
report=$(osslsigncode verify -CAfile "$work/certificate.pem" -TSA-CAfile "$work/tsa.pem" -in "$work/stamped.exe" 2>&1) ||
  { echo "$report"; fail "the time-stamped program does not verify"; }
grep -q "Timestamp Server Signature verification: ok" <<<"$report" || { echo "$report"; fail "no verified time stamp"; }
note "through the release's set-up (module checked by its SHA-256): signed and time-stamped"
