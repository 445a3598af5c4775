#!/usr/bin/env bash
# Prints the enciphered header texts for app/header_texts.cpp. Each text is AES-128-CBC with a
# zero IV and PKCS#7 padding under the first 16 bytes of SHA-256(BuiltInKey), written as
# upper-case hex: what LabelDecrypt opens with BuiltInKey as the password.
set -euo pipefail
builtin_key='Lindenhall Keyring 3.7 - 1996 amber lanterns 04'
key=$(printf '%s' "$builtin_key" | openssl dgst -sha256 -binary | head -c 16 | od -An -tx1 | tr -d ' \n')
iv=00000000000000000000000000000000
encipher() {
  printf '%s' "$1" | openssl enc -aes-128-cbc -K "$key" -iv "$iv" | od -An -tx1 | tr -d ' \n' | tr a-f A-F
  echo
}
for text in "Ketl Authenticator" \
            "https://ketl-authenticator.org/" \
            "Your secrets stay encrypted." \
            "https://ketl-authenticator.org/security"; do
  printf '%s\n  ' "$text"
  encipher "$text"
done
