#!/usr/bin/env python3
"""Makes the certificates the TLS tests need, fresh in a directory of the test's own:

    test_certs.py DIR      writes them and prints their paths and SHA-256 fingerprints (JSON)

    ca          the test's own root, the only one the tests ever trust
    good        from ca, for localhost and 127.0.0.1
    expired     from ca, same names, ran out yesterday
    wrong_name  from ca, for other.example only
    self        self-signed for localhost and 127.0.0.1 (a router's own kind; trusted by no one)
"""

import datetime
import ipaddress
import json
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature
from cryptography.x509.oid import NameOID

DAY = datetime.timedelta(days=1)


def _name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def _write(directory, stem, cert, key):
    paths = {"cert": os.path.join(directory, stem + ".crt"), "key": os.path.join(directory, stem + ".key")}
    paths["der"] = os.path.join(directory, stem + ".der")  # what a Windows store takes
    with open(paths["cert"], "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(paths["der"], "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.DER))
    with open(paths["key"], "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    paths["sha256"] = cert.fingerprint(hashes.SHA256()).hex().upper()
    return paths


def _certificate(subject, key, issuer, issuer_key, names, start, end, ca=False):
    builder = (x509.CertificateBuilder().subject_name(_name(subject)).issuer_name(_name(issuer))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(start).not_valid_after(end)
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if ca:
        builder = builder.add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False),
                                        critical=True)
    else:
        builder = builder.add_extension(x509.SubjectAlternativeName(names), critical=False)
        builder = builder.add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]),
                                        critical=False)
    # Wine's crypt32 refuses an ECDSA signature whose r or s is shorter than the curve's size (about
    # one in 128) as TRUST_E_CERT_SIGNATURE, where Windows takes it: sign again until both are full.
    full = 1 << (issuer_key.curve.key_size - 8)
    while True:
        cert = builder.sign(issuer_key, hashes.SHA256())
        if min(decode_dss_signature(cert.signature)) >= full:
            return cert


def make(directory):
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    local = [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = _certificate("MK test root", ca_key, "MK test root", ca_key, None, now - DAY, now + 30 * DAY, ca=True)
    made = {"ca": _write(directory, "ca", ca, ca_key)}
    for stem, names, start, end in (("good", local, now - DAY, now + 30 * DAY),
                                    ("expired", local, now - 30 * DAY, now - DAY),
                                    ("wrong_name", [x509.DNSName("other.example")], now - DAY, now + 30 * DAY)):
        key = ec.generate_private_key(ec.SECP256R1())
        made[stem] = _write(directory, stem, _certificate(stem, key, "MK test root", ca_key, names, start, end), key)
    key = ec.generate_private_key(ec.SECP256R1())
    made["self"] = _write(directory, "self", _certificate("router", key, "router", key, local, now - DAY, now + 30 * DAY),
                          key)
    return made


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print(json.dumps(make(sys.argv[1]), indent=1))
