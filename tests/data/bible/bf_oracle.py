#!/usr/bin/env python3
"""Reference for the Bible module cipher, written apart from the program's code.

  bf_oracle.py encipher  lines "<key hex> <plain hex>"  -> enciphered hex per line
  bf_oracle.py decipher  lines "<key hex> <cipher hex>" -> plain hex, or "error"
  bf_oracle.py derive    lines "<passphrase UTF-8 hex>" -> 16-byte key hex
  bf_oracle.py module    lines "<passphrase UTF-8 hex> <plain hex>" -> module file hex

Blowfish in ECB mode over every complete 8-byte block, then one final block: the 0 to 7 bytes
left, zero-padded, with their count in the block's last byte. The key is PBKDF2-HMAC-SHA256 of
the passphrase with the salt b"Quenvaro Bible module v1" and 4096 rounds, 16 bytes."""
import hashlib
import sys
import warnings

warnings.filterwarnings("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

SALT = b"Quenvaro Bible module v1"
ROUNDS = 4096


def encipher(key, plain):
    enc = Cipher(algorithms.Blowfish(key), modes.ECB()).encryptor()
    whole = len(plain) // 8 * 8
    rest = plain[whole:]
    last = rest + bytes(7 - len(rest)) + bytes([len(rest)])
    return enc.update(plain[:whole] + last) + enc.finalize()


def decipher(key, data):
    if len(data) < 8 or len(data) % 8:
        return None
    dec = Cipher(algorithms.Blowfish(key), modes.ECB()).decryptor()
    plain = dec.update(data) + dec.finalize()
    count = plain[-1]
    if count > 7:
        return None
    return plain[:-8] + plain[-8:-8 + count] if count else plain[:-8]


def derive(passphrase):
    return hashlib.pbkdf2_hmac("sha256", passphrase, SALT, ROUNDS, 16)


def main():
    mode = sys.argv[1]
    for line in sys.stdin.read().splitlines():
        parts = line.split(" ")
        if mode == "encipher":
            print(encipher(bytes.fromhex(parts[0]), bytes.fromhex(parts[1])).hex())
        elif mode == "decipher":
            out = decipher(bytes.fromhex(parts[0]), bytes.fromhex(parts[1]))
            print("error" if out is None else out.hex())
        elif mode == "derive":
            print(derive(bytes.fromhex(parts[0])).hex())
        elif mode == "module":
            print(encipher(derive(bytes.fromhex(parts[0])), bytes.fromhex(parts[1])).hex())


if __name__ == "__main__":
    main()
