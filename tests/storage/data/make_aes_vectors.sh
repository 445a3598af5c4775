#!/usr/bin/env bash
# Regenerates aes_vectors.txt with the openssl command line only (none of our code), so the
# crypto tests compare against an independent implementation. Run from anywhere:
#   tests/storage/data/make_aes_vectors.sh > tests/storage/data/aes_vectors.txt
# Key rules: SHA-2 hash -> first n bytes of the digest of the password.
#            SHA-1 hash -> H = SHA-1(password); first n bytes of
#                          SHA-1(64 x 0x36 with the first 20 bytes XORed with H) ||
#                          SHA-1(64 x 0x5C with the first 20 bytes XORed with H).
# Cipher: AES-CBC, IV of 16 zero bytes, PKCS#7 padding.
set -euo pipefail

hex() { od -An -v -tx1 | tr -d ' \n'; }

# pad_digest <byte> <sha1-hex>: SHA-1 of the 64-byte pad XORed with the digest.
pad_digest() {
  local pad=$1 h=$2 i byte out=""
  for ((i = 0; i < 64; i++)); do
    byte=$pad
    if ((i < 20)); then byte=$((pad ^ 16#${h:i*2:2})); fi
    out+=$(printf '\\x%02x' "$byte")
  done
  printf "$out" | openssl dgst -sha1 -binary | hex
}

# key <hash> <bytes> <password>
key() {
  local hash=$1 n=$2 password=$3 h
  if [[ $hash == sha1 ]]; then
    h=$(printf '%s' "$password" | openssl dgst -sha1 -binary | hex)
    local both
    both=$(pad_digest 0x36 "$h")$(pad_digest 0x5c "$h")
    echo "${both:0:n*2}"
  else
    local d
    d=$(printf '%s' "$password" | openssl dgst "-$hash" -binary | hex)
    echo "${d:0:n*2}"
  fi
}

# vector <name> <cipher bits> <hash> <password> <plaintext>
vector() {
  local name=$1 bits=$2 hash=$3 password=$4 plain=$5 k c
  k=$(key "$hash" $((bits / 8)) "$password")
  c=$(printf '%s' "$plain" | openssl enc "-aes-$bits-cbc" -K "$k" -iv 00000000000000000000000000000000 | hex)
  echo "$name aes$bits $hash $(printf '%s' "$password" | hex) $k $(printf '%s' "$plain" | hex) $c"
}

echo "# name cipher hash password_hex key_hex plain_hex cipher_hex  (made by make_aes_vectors.sh)"
secret=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP          # 32 characters, as a stored site secret
master=$(printf 'k%.0s' {1..64})                 # 64 bytes, as a master key
for hash in sha512 sha1; do
  vector "vault-secret-$hash" 256 "$hash" "0123456789ABCDEF:built-in:FEDCBA9876543210" "$secret"
  vector "vault-64-$hash" 256 "$hash" "password" "$master"
  vector "vault-1-$hash" 256 "$hash" "p" "x"
  vector "vault-16-$hash" 256 "$hash" "a longer password with spaces" "exactly16bytes!!"
done
for hash in sha256 sha1; do
  vector "label-short-$hash" 128 "$hash" "label password" "Authenticator"
  vector "label-33-$hash" 128 "$hash" "another" "a label text of thirty-three byte"
done
