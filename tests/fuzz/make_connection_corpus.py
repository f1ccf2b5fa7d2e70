#!/usr/bin/env python3
"""Writes the kept corpus of the connection inbound fuzz target: scripts of
well-formed server envelopes (hand-encoded protobuf) with batch boundaries,
losses and time steps."""
import os
import struct
import sys


def varint(n):
    out = b""
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


def field(num, wire, payload):
    key = varint((num << 3) | wire)
    if wire == 0:
        return key + varint(payload)
    return key + varint(len(payload)) + payload


def msg(seq, body_num, body):
    return field(1, 0, seq) + field(body_num, 2, body)


def frame(b):
    return bytes([0]) + struct.pack("<H", len(b)) + b


TURN = bytes([5])
END = bytes([2])
TEXT = bytes([3])


def time(n):
    return bytes([4, n])


def call(n):
    return bytes([6, n])


login_ack = field(1, 2, b"s1") + field(2, 0, 1767225600000000) + field(7, 0, 9) + field(14, 2, b"")
mfa_ack = field(8, 0, 1)
tick = field(1, 2, b"EURUSD") + field(2, 0, 200) + field(4, 0, 5) + field(5, 0, 1767225599000000)
err = lambda code, text=b"": field(1, 0, code) + field(2, 2, text)

scripts = {
    "login_then_ticks": frame(msg(1, 10, login_ack)) + b"".join(frame(msg(i, 12, tick)) for i in range(2, 12)) + TURN,
    "big_batch": frame(msg(1, 10, login_ack)) + TURN + b"".join(frame(msg(i, 12, tick)) for i in range(2, 80)) + TURN,
    "gap": frame(msg(1, 10, login_ack)) + frame(msg(5, 12, tick)) + TURN + time(4) + TURN,
    "end_and_back": frame(msg(1, 10, login_ack)) + END + TURN + time(8) + TURN + frame(msg(1, 10, login_ack)) + TURN,
    "text": frame(msg(1, 10, login_ack)) + TEXT + TURN,
    "mfa": call(5) + TURN + frame(msg(1, 10, mfa_ack)) + TURN + call(6) + TURN + frame(msg(1, 14, err(9))) + TURN,
    "errors": frame(msg(1, 14, err(4, b"too many login attempts"))) + frame(msg(2, 14, err(1))) + TURN,
    "silence": frame(msg(1, 10, login_ack)) + TURN + time(61) + TURN,
    "logout": frame(msg(1, 10, login_ack)) + call(2) + call(3) + frame(msg(2, 55, field(1, 2, b"id"))) + TURN,
    "subscribe_stats": call(0) + frame(msg(1, 10, login_ack)) + frame(msg(2, 25, field(1, 2, b"EURUSD"))) + call(1) + TURN,
    "garbage": frame(b"\xff\xff\xff") + TURN,
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "connection_inbound")
os.makedirs(out, exist_ok=True)
for name, data in scripts.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
