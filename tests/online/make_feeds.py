#!/usr/bin/python3
"""Test feeds signed outside the code under test: make_feeds.py OUT_DIR

Writes OUT_DIR/key.txt and other-key.txt ("<e hex>,<n hex>"), OUT_DIR/masked.txt (label, masked
key, digest prefix: one a line) and one file a case in OUT_DIR/feeds/.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import feed_tools  # noqa: E402

out = sys.argv[1]
feeds = os.path.join(out, "feeds")
os.makedirs(feeds, exist_ok=True)


def make_key(name):
    pem = os.path.join(out, name + ".pem")
    feed_tools.main(["", "keygen", pem, "2048"])
    n, e, d = feed_tools._openssl_key_numbers(pem)
    with open(os.path.join(out, name + ".txt"), "w") as f:
        f.write(feed_tools.key_text(n, e))
    return n, d


n, d = make_key("key")
other_n, other_d = make_key("other-key")

label = "test label " + feed_tools.random_label()
masked, prefix = feed_tools.mask(feed_tools.key_text(n, 65537), label)
with open(os.path.join(out, "masked.txt"), "w") as f:
    f.write("\n".join([label, masked, prefix]))


def feed(latest="1.0.2", **extra):
    f = {"product": "MIRRA-46", "latest": latest, "released": "2026-12-01", "critical": False,
         "download": {"win": "https://tavrin-dsp.example/download/mirra-46-" + str(latest) + ".exe"},
         "notes": ["Faster preset loading", "Fixes a click when bypassing"]}
    f.update(extra)
    return f


def signed(f, key=(n, d)):
    f = dict(f)
    f.pop("sig", None)
    f["sig"] = feed_tools.signature(f, *key)
    return f


def write(name, value):
    data = value if isinstance(value, bytes) else (json.dumps(value, ensure_ascii=False) if not isinstance(value, str) else value).encode("utf-8")
    with open(os.path.join(feeds, name), "wb") as f:
        f.write(data)


good = signed(feed())
write("good.json", good)
write("current.json", signed(feed("1.0.1")))
write("critical.json", signed(feed(critical=True)))
write("escaped.json", signed(feed(notes=["\u00dc\u00e9 \u0007\u007f\t/\\\" \U0001F600 \u00dc", "", "'single'"], extra={"nested": [[], {}, [1, -2, 9007199254740993]], "flag": None})))
write("other-key.json", signed(feed(), (other_n, other_d)))

changed = dict(good)
changed["notes"] = ["Faster preset loadinG"] + good["notes"][1:]
write("changed-byte.json", changed)
write("reordered.json", {k: good[k] for k in ["latest", "product", "released", "critical", "download", "notes", "sig"]})

s = int(good["sig"], 16)
variants = {
    "sig-missing": None,
    "sig-empty": "",
    "sig-zero": "0",
    "sig-negative": "-" + good["sig"],
    "sig-0x": "0x" + good["sig"],
    "sig-junk": "".join(c + "z" for c in good["sig"]),
    "sig-spaces": " ".join(good["sig"][i:i + 8] for i in range(0, len(good["sig"]), 8)),
    "sig-times-n": "%x" % (s + n),
    "sig-modulus": "%x" % n,
    "sig-huge": "f" * 10000,
}
for name, value in variants.items():
    f = {k: v for k, v in good.items() if k != "sig"}
    if value is not None:
        f["sig"] = value
    write(name + ".json", f)
number_sig = {k: v for k, v in good.items() if k != "sig"}
number_sig["sig"] = s
write("sig-number.json", number_sig)

write("loose-types.json", signed(feed(critical="yes", released=5, download="https://tavrin-dsp.example/x.exe",
                                     notes=["Plain", 3, {"note": "nested"}, ["list"], None])))
write("wrong-product.json", signed(feed(product="MIRRA-47")))
write("product-number.json", signed(feed(product=46)))
write("latest-number.json", signed(feed(latest=2)))
write("array.json", [good])
write("empty-object.json", {})
write("null.json", "null")
write("empty.json", b"")
write("deep-200k.json", "[" * 200000)
write("deep-20k.json", "[" * 20000)
write("deep-33.json", "[" * 33 + "]" * 33)
text = json.dumps(good, ensure_ascii=False)
write("invalid-utf8.json", text.replace("Faster", "Fast\xffer").encode("utf-8", "surrogateescape").replace(b"\xc3\xbf", b"\xff"))
write("overlong-utf8.json", text.encode("utf-8").replace(b"Faster", b"Fast\xc1\xa5r"))
write("utf16.json", text.encode("utf-16"))

hostile = {
    "link-dollar": "https://x/$(touch mirra-feed-marker)",
    "link-quote": "https://tavrin-dsp.example/a\"b",
    "link-space": "https://tavrin-dsp.example/a b",
    "link-newline": "https://tavrin-dsp.example/a\nb",
    "link-http": "http://tavrin-dsp.example/download.exe",
    "link-missing": None,
}
for name, link in hostile.items():
    f = feed()
    if link is None:
        del f["download"]
    else:
        f["download"] = {"win": link}
    write(name + ".json", signed(f))
