#!/usr/bin/env python3
"""Writes the kept seed corpus of the fuzz targets (hand-built DER, PEM and
pin constants). Run from this folder; the output is committed."""
import base64
import hashlib
import os


def length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, content):
    return bytes([tag]) + length(len(content)) + content


def seq(*parts):
    return tlv(0x30, b"".join(parts))


ALG = seq(tlv(0x06, bytes.fromhex("2a8648ce3d040302")))
SPKI = seq(seq(tlv(0x06, bytes.fromhex("2a8648ce3d0201"))), tlv(0x03, b"\0" + b"k" * 65))
BC = bytes.fromhex("551d13")


def bc(critical, inner):
    ext = tlv(0x06, BC)
    if critical:
        ext += tlv(0x01, b"\xff")
    return seq(ext + tlv(0x04, inner))


def cert(exts=b"", version=True):
    tbs = b""
    if version:
        tbs += tlv(0xA0, tlv(0x02, b"\x02"))
    tbs += tlv(0x02, b"\x01\x02") + ALG + seq() + seq(tlv(0x17, b"260101000000Z"), tlv(0x17, b"360101000000Z"))
    tbs += seq() + SPKI
    if exts:
        tbs += tlv(0xA3, tlv(0x30, exts))
    return seq(seq(tbs), ALG, tlv(0x03, b"\0" * 9))


def pem(der, label="CERTIFICATE"):
    b = base64.b64encode(der).decode()
    lines = [b[i:i + 64] for i in range(0, len(b), 64)]
    return ("-----BEGIN %s-----\n" % label + "\n".join(lines) + "\n-----END %s-----\n" % label).encode()


ca_true = seq(tlv(0x01, b"\xff"))
certs = {
    "ca": cert(bc(False, ca_true)),
    "ca_critical": cert(bc(True, ca_true)),
    "bc_empty": cert(bc(False, seq())),
    "no_version": cert(bc(False, ca_true), version=False),
    "no_ext": cert(),
    "long_len0": b"\x30\x80\x00",
    "long_len5": b"\x30\x85\x00\x00\x00\x00\x01",
}
pin_a = base64.b64encode(hashlib.sha256(SPKI).digest()).decode()
pin_b = base64.b64encode(hashlib.sha256(b"backup").digest()).decode()

os.makedirs("corpus/der_pem", exist_ok=True)
os.makedirs("corpus/pin_policy", exist_ok=True)
for name, der in certs.items():
    open("corpus/der_pem/%s.der" % name, "wb").write(der)
open("corpus/der_pem/ca.pem", "wb").write(pem(certs["ca"]))
open("corpus/der_pem/two_blocks.pem", "wb").write(pem(certs["ca"]) + pem(certs["ca"]))
open("corpus/der_pem/key_label.pem", "wb").write(pem(certs["ca"], "PRIVATE KEY"))
open("corpus/der_pem/ca.b64", "wb").write(base64.b64encode(certs["ca"]))

pins = {
    "ok_pem": ("leaf", pin_a + "," + pin_b, pem(certs["ca"]).decode(), certs["ca"]),
    "ok_bare": (" leaf ", " %s , ,%s " % (pin_a, pin_b), base64.b64encode(certs["ca"]).decode(), b""),
    "dup": ("leaf", pin_a + "," + pin_a, "", certs["no_ext"]),
    "short_pin": ("leaf", pin_a + "," + base64.b64encode(b"a" * 31).decode(), "", b""),
    "dev_ca": ("dev-ca", "", pem(certs["ca"]).decode(), b""),
    "unknown": ("strict", pin_a, "", b""),
    "leaf_ca": ("leaf", pin_a + "," + pin_b, pem(certs["no_ext"]).decode(), b""),
}
for name, (mode, p, ca, leaf) in pins.items():
    data = mode.encode() + b"\0" + p.encode() + b"\0" + ca.encode() + b"\0" + leaf
    open("corpus/pin_policy/%s.bin" % name, "wb").write(data)
