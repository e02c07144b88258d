#!/usr/bin/env bash
# Makes a throwaway code-signing certificate and time-stamp authority in <folder>, for one
# test run and nothing else:
#   tests/packaging/signing-fixture.sh <folder> <pfx password>
# <folder>/signer.pfx   the code-signing certificate with its key (PKCS#12, that password)
# <folder>/signer.pem   its certificate alone, the one trust anchor osslsigncode verify is given
# <folder>/tsa.pem      the time-stamp authority's certificate (timeStamping only)
# <folder>/tsa.cnf      the `openssl ts -reply` configuration of that authority
# Both certificates are self-signed and expire in two days.
set -euo pipefail
DIR="${1:?usage: signing-fixture.sh <folder> <pfx password>}"
PASSWORD="${2:?usage: signing-fixture.sh <folder> <pfx password>}"
mkdir -p "$DIR"
cd "$DIR"

openssl req -x509 -newkey rsa:3072 -sha256 -days 2 -nodes -subj "/CN=Velarto Hub (teste)" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout signer.key -out signer.pem 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.pem -out signer.pfx -passout fd:3 3< <(printf '%s' "$PASSWORD")
rm signer.key

openssl req -x509 -newkey rsa:3072 -sha256 -days 2 -nodes -subj "/CN=Velarto Hub TSA (teste)" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,timeStamping" \
  -keyout tsa.key -out tsa.pem 2>/dev/null
echo 01 >tsa.serial
cat >tsa.cnf <<EOF
[ tsa ]
default_tsa = tsa_config

[ tsa_config ]
serial = $PWD/tsa.serial
crypto_device = builtin
signer_cert = $PWD/tsa.pem
certs = $PWD/tsa.pem
signer_key = $PWD/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
