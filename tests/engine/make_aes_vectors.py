#!/usr/bin/python3
"""Computes the known-answer vectors of aes_stream_test.cpp independently of
the program: PBKDF2 and HMAC from Python's hashlib/hmac, the AES blocks of the
little-endian counter from the openssl command line (AES-ECB on the counter
blocks). Prints the C++ table rows."""
import hashlib
import hmac
import subprocess

CASES = [
    # key mode, password, salt (hex), plain text
    (1, b"password", "0001020304050607", b"The quick brown fox jumps over the lazy dog"),
    (2, "Geheimnis-ÄÖÜ-ß".encode(), "a1a2a3a4a5a6a7a8a9aaabac", bytes(range(40))),
    (3, b"A long passphrase of forty-nine bytes, no more!!!", "f0e1d2c3b4a5968778695a4b3c2d1e0f",
     bytes((i * 7 + 3) & 0xFF for i in range(100))),
    (3, b"x", "00112233445566778899aabbccddeeff", b""),
]


def aes_ecb(key, data):
    if not data:
        return b""
    out = subprocess.run(
        ["openssl", "enc", "-aes-%d-ecb" % (len(key) * 8), "-nopad", "-K", key.hex()],
        input=data, capture_output=True, check=True)
    return out.stdout


def stream(mode, password, salt, plain):
    key_len = 8 + 8 * mode
    derived = hashlib.pbkdf2_hmac("sha1", password, salt, 1000, 2 * key_len + 2)
    aes_key, mac_key, verifier = derived[:key_len], derived[key_len:2 * key_len], derived[2 * key_len:]
    blocks = (len(plain) + 15) // 16
    counters = b"".join((n + 1).to_bytes(8, "little") + bytes(8) for n in range(blocks))
    key_stream = aes_ecb(aes_key, counters)
    cipher = bytes(p ^ k for p, k in zip(plain, key_stream))
    code = hmac.new(mac_key, cipher, hashlib.sha1).digest()[:10]
    return salt + verifier + cipher + code


for mode, password, salt_hex, plain in CASES:
    data = stream(mode, password, bytes.fromhex(salt_hex), plain)
    print('    {%d, "%s", "%s", "%s",\n     "%s"},' % (
        mode, password.hex(), salt_hex, plain.hex(), data.hex()))
