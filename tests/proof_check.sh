#!/bin/sh
# Verifies a signed challenge answer left by a run with the openssl command line, an independent
# verifier: "TALQ2 " + X || Y + " " + r || s (lower-case hex), signed over SHA-256 of the challenge.
# Usage: proof_check.sh <answer file> <challenge text> <scratch folder>
set -u
answer_file=$1
challenge=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
if [ ! -f "$answer_file" ]; then
  echo "no answer file $answer_file"
  exit 1
fi
answer=$(cat "$answer_file")
if ! printf '%s' "$answer" | grep -Eq '^TALQ2 [0-9a-f]{128} [0-9a-f]{128}$'; then
  echo "not an answer: $answer"
  exit 1
fi
public=$(printf '%s' "$answer" | cut -d' ' -f2)
signature=$(printf '%s' "$answer" | cut -d' ' -f3)
r=$(printf '%s' "$signature" | cut -c1-64)
s=$(printf '%s' "$signature" | cut -c65-128)
cat > "$scratch/public.cnf" <<KEY
asn1=SEQUENCE:key
[key]
algorithm=SEQUENCE:algorithm
point=FORMAT:HEX,BITSTRING:04$public
[algorithm]
type=OID:id-ecPublicKey
curve=OID:prime256v1
KEY
cat > "$scratch/signature.cnf" <<SIG
asn1=SEQUENCE:signature
[signature]
r=INTEGER:0x$r
s=INTEGER:0x$s
SIG
printf '%s' "$challenge" > "$scratch/challenge.txt"
openssl asn1parse -genconf "$scratch/public.cnf" -out "$scratch/public.der" > /dev/null &&
  openssl asn1parse -genconf "$scratch/signature.cnf" -out "$scratch/signature.der" > /dev/null &&
  openssl dgst -sha256 -keyform DER -verify "$scratch/public.der" -signature "$scratch/signature.der" \
    "$scratch/challenge.txt"
