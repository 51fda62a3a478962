#!/usr/bin/python3
"""Release tools for the update feed, in the Python standard library plus the openssl command line.

  feed_tools.py mask PUBLIC_OR_PRIVATE.pem [LABEL]   prints online/FeedKeyData.h for that key
  feed_tools.py sign PRIVATE.pem FEED.json           prints the feed with its "sig" member
  feed_tools.py keytext KEY.pem                      prints the public key as "<e hex>,<n hex>"
  feed_tools.py keygen OUT.pem [BITS]                makes an RSA key pair (e = 65537)

The private key is only ever read from the path given at run time; keep it out of the repository.
"""
import hashlib
import json
import re
import secrets
import string
import subprocess
import sys


def _openssl_key_numbers(pem_path):
    """(n, e, d) of a PEM key; d is None for a public key."""
    with open(pem_path, "rb") as f:
        is_public = b"PUBLIC KEY" in f.read()
    args = ["openssl", "rsa", "-in", pem_path, "-text", "-noout"] + (["-pubin"] if is_public else [])
    text = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    fields = {}
    current = None
    for line in text.splitlines():
        header = re.match(r"^(\w+):\s*(.*)$", line)
        if header:
            current = header.group(1)
            fields[current] = header.group(2)
        elif current is not None:
            fields[current] += line.strip()

    def number(name):
        value = fields[name]
        small = re.match(r"^(\d+)\s*\(0x[0-9a-f]+\)$", value)
        if small:
            return int(small.group(1))
        return int(value.replace(":", ""), 16)

    n = number("modulus" if "modulus" in fields else "Modulus")
    e = number("publicExponent" if "publicExponent" in fields else "Exponent")
    d = number("privateExponent") if "privateExponent" in fields else None
    return n, e, d


def key_text(n, e):
    return "%x,%x" % (e, n)


def _escape(text):
    out = ['"']
    named = {'"': '\\"', "\\": "\\\\", "\a": "\\a", "\b": "\\b", "\f": "\\f", "\t": "\\t", "\r": "\\r", "\n": "\\n"}
    for ch in text:
        if ch == "\0":
            raise ValueError("NUL in a string")
        if ch in named:
            out.append(named[ch])
        elif 0x20 <= ord(ch) <= 0x7E:
            out.append(ch)
        else:
            units = ch.encode("utf-16-be")
            for i in range(0, len(units), 2):
                out.append("\\u%04x" % int.from_bytes(units[i:i + 2], "big"))
    out.append('"')
    return "".join(out)


def canonical(value):
    """One-line JSON as the product's JSON writer prints it."""
    if value is True:
        return "true"
    if value is False:
        return "false"
    if value is None:
        return "null"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        raise ValueError("keep non-integer numbers out of the feed")
    if isinstance(value, str):
        return _escape(value)
    if isinstance(value, list):
        return "[" + ", ".join(canonical(v) for v in value) + "]"
    if isinstance(value, dict):
        return "{" + ", ".join(_escape(k) + ": " + canonical(v) for k, v in value.items()) + "}"
    raise ValueError("unsupported value %r" % (value,))


def signed_text(feed):
    return canonical({k: v for k, v in feed.items() if k != "sig"})


def signature(feed, n, d):
    digest = hashlib.sha256(signed_text(feed).encode("utf-8")).digest()
    return "%x" % pow(int.from_bytes(digest, "little"), d, n)


def keystream(label, length):
    out = b""
    counter = 0
    while len(out) < length:
        out += hashlib.sha256((label + ":" + str(counter)).encode("utf-8")).digest()
        counter += 1
    return out[:length]


def mask(text, label):
    data = text.encode("utf-8")
    masked = bytes(a ^ b for a, b in zip(data, keystream(label, len(data))))
    return masked.hex(), hashlib.sha256(data).hexdigest()[:32]


def random_label():
    alphabet = string.ascii_letters + string.digits
    return "".join(secrets.choice(alphabet) for _ in range(24))


def _cpp_header(masked, label, prefix):
    lines = ['"%s"' % masked[i:i + 96] for i in range(0, len(masked), 96)]
    return ("#pragma once\n\n"
            "// Made by scripts/feed_tools.py mask; only the public key, masked.\n"
            "namespace tavrin::online::feedKeyData\n{\n"
            "inline constexpr const char* masked =\n    " + "\n    ".join(lines) + ";\n"
            "inline constexpr const char* label = \"%s\";\n"
            "inline constexpr const char* digestPrefix = \"%s\";\n"
            "} // namespace tavrin::online::feedKeyData\n") % (label, prefix)


def main(argv):
    if len(argv) >= 3 and argv[1] == "mask":
        n, e, _ = _openssl_key_numbers(argv[2])
        label = argv[3] if len(argv) > 3 else random_label()
        masked, prefix = mask(key_text(n, e), label)
        sys.stdout.write(_cpp_header(masked, label, prefix))
    elif len(argv) == 4 and argv[1] == "sign":
        n, _, d = _openssl_key_numbers(argv[2])
        if d is None:
            sys.exit("signing needs the private key")
        with open(argv[3], encoding="utf-8") as f:
            feed = json.load(f)
        feed.pop("sig", None)
        feed["sig"] = signature(feed, n, d)
        sys.stdout.write(json.dumps(feed, ensure_ascii=False, indent=2) + "\n")
    elif len(argv) == 3 and argv[1] == "keytext":
        n, e, _ = _openssl_key_numbers(argv[2])
        sys.stdout.write(key_text(n, e) + "\n")
    elif len(argv) >= 3 and argv[1] == "keygen":
        bits = argv[3] if len(argv) > 3 else "3072"
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + bits,
                        "-pkeyopt", "rsa_keygen_pubexp:65537", "-out", argv[2]], check=True, capture_output=True)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
