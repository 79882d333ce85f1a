#!/usr/bin/env python3
"""Certificates whose texts are hard to get right, made with python3-cryptography and, where
it cannot make them (a negative serial, a UTCTime without seconds, a string that is not
valid text), by changing its DER and signing anew. Usage: certificate_text_cases.py DIR;
writes DIR/<case>.der and one case name a line on standard output."""
import datetime
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.serialization import Encoding
from cryptography.x509.oid import NameOID, ObjectIdentifier, ExtendedKeyUsageOID
from cryptography.x509.name import _ASN1Type

KEY = ec.generate_private_key(ec.SECP256R1())


def name(*rdns):
    return x509.Name([x509.RelativeDistinguishedName(rdn) for rdn in rdns])


def common_name(text, kind=_ASN1Type.UTF8String):
    return x509.NameAttribute(NameOID.COMMON_NAME, text, _type=kind)


def build(subject=None, serial=0x1234, extensions=(), key=None):
    subject = subject or name([common_name("case")])
    key = key or KEY
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
               .public_key(key.public_key()).serial_number(serial)
               .not_valid_before(datetime.datetime(2026, 1, 1))
               .not_valid_after(datetime.datetime(2036, 1, 1)))
    for extension, critical in extensions:
        builder = builder.add_extension(extension, critical)
    return builder.sign(key, hashes.SHA256()).public_bytes(Encoding.DER)


# A small DER tree: (tag, bytes) for a primitive element, (tag, [children]) for a
# constructed one, so that an element can change its length.
def parse(data):
    elements = []
    at = 0
    while at < len(data):
        tag = data[at]
        length = data[at + 1]
        at += 2
        if length & 0x80:
            count = length & 0x7f
            length = int.from_bytes(data[at:at + count], "big")
            at += count
        content = data[at:at + length]
        at += length
        elements.append((tag, parse(content) if tag & 0x20 else content))
    return elements


def encode(elements):
    out = b""
    for tag, content in elements:
        body = encode(content) if isinstance(content, list) else content
        if len(body) < 0x80:
            length = bytes([len(body)])
        else:
            size = (len(body).bit_length() + 7) // 8
            length = bytes([0x80 | size]) + len(body).to_bytes(size, "big")
        out += bytes([tag]) + length + body
    return out


def replaced(der, change):
    """The certificate with change(tbs fields) applied and signed anew."""
    certificate = parse(der)[0][1]
    change(certificate[0][1])
    tbs = encode([certificate[0]])
    signature = KEY.sign(tbs, ec.ECDSA(hashes.SHA256()))
    certificate[2] = (0x03, b"\x00" + signature)
    return encode([(0x30, certificate)])


def with_serial(content):
    return lambda fields: fields.__setitem__(1, (0x02, content))


def with_not_after(tag, text):
    return lambda fields: fields[4][1].__setitem__(1, (tag, text))


def with_common_name(tag, content):
    # subject: the sixth field (version, serial, signature, issuer, validity, subject).
    def change(fields):
        fields[5] = (0x30, [(0x31, [(0x30, [(0x06, b"\x55\x04\x03"), (tag, content)])])])
    return change


def alt_names(*names, critical=False):
    return (x509.SubjectAlternativeName(list(names)), critical)


def upn(text):
    return x509.OtherName(ObjectIdentifier("1.3.6.1.4.1.311.20.2.3"),
                          b"\x0c" + bytes([len(text)]) + text.encode())


CASES = {
    "dirname-multivalued": lambda: build(extensions=[alt_names(x509.DirectoryName(name(
        [x509.NameAttribute(NameOID.COMMON_NAME, "gw"),
         x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Example")],
        [x509.NameAttribute(NameOID.COUNTRY_NAME, "DE")])))]),
    "dirname-escaped": lambda: build(extensions=[alt_names(x509.DirectoryName(name(
        [x509.NameAttribute(NameOID.COMMON_NAME, "a/b=c,d Müller")])))]),
    "othernames": lambda: build(extensions=[alt_names(
        upn("user@example.org"),
        x509.OtherName(ObjectIdentifier("1.3.6.1.5.5.7.8.5"), b"\x0c\x0ajid@host.x"),
        x509.OtherName(ObjectIdentifier("1.2.3.4"), b"\x0c\x05value"),
        x509.DNSName("after.example"))]),
    "utf8-invalid": lambda: replaced(build(), with_common_name(0x0c, b"a\xffb\xc0\xafc\xed\xa0\x80")),
    "utf8-truncated": lambda: replaced(build(), with_common_name(0x0c, b"x\xe6\x9d")),
    "bmp-pair": lambda: build(subject=name([common_name("a\U0001D11Eb", _ASN1Type.BMPString)])),
    "bmp-lone-half": lambda: replaced(build(), with_common_name(0x1e, b"\x00a\xd8\x34\x00b")),
    "bmp-odd-length": lambda: replaced(build(), with_common_name(0x1e, b"\x00a\x00")),
    "universal-past-unicode": lambda: replaced(build(), with_common_name(0x1c, b"\x00\x11\x00\x00")),
    "p521": lambda: build(key=ec.generate_private_key(ec.SECP521R1())),
    "p384": lambda: build(key=ec.generate_private_key(ec.SECP384R1())),
    "serial-minus-1000": lambda: replaced(build(), with_serial(b"\xfc\x18")),
    "serial-minus-1": lambda: replaced(build(), with_serial(b"\xff")),
    "serial-negative-long": lambda: replaced(build(), with_serial(b"\x80" + bytes(range(1, 20)))),
    "serial-zero": lambda: replaced(build(), with_serial(b"\x00")),
    "purposes": lambda: build(extensions=[(x509.ExtendedKeyUsage([ObjectIdentifier(oid) for oid in [
        "1.3.6.1.5.5.7.3.10", "1.3.6.1.5.5.7.3.13", "1.3.6.1.5.5.7.3.14", "1.3.6.1.5.5.7.3.21",
        "1.3.6.1.5.5.7.3.22", "1.3.6.1.5.5.7.3.23", "1.3.6.1.5.5.7.3.24", "1.3.6.1.5.5.7.3.25",
        "1.3.6.1.5.5.7.3.26", "1.3.6.1.5.5.7.3.27", "1.3.6.1.5.5.7.3.28", "1.3.6.1.5.5.7.3.29",
        "1.3.6.1.5.5.7.3.30", "1.3.6.1.5.5.7.3.36", "1.3.6.1.5.2.3.4", "1.3.6.1.5.2.3.5",
        "1.3.6.1.4.1.311.2.1.21", "1.3.6.1.4.1.311.2.1.22", "1.3.6.1.4.1.311.10.3.1",
        "1.3.6.1.4.1.311.10.3.4", "1.3.6.1.4.1.311.20.2.2", "1.3.6.1.4.1.11129.2.4.4",
        "1.3.6.1.5.5.8.2.2", "2.23.133.8.1", "1.2.3.4"]]), False)]),
    "critical": lambda: build(extensions=[
        (x509.BasicConstraints(ca=True, path_length=None), True),
        (x509.KeyUsage(True, False, False, False, False, True, True, False, False), True),
        (x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), False),
        (x509.UnrecognizedExtension(ObjectIdentifier("1.2.3.4.5"), b"\x05\x00"), True),
        alt_names(x509.DNSName("c.example"), critical=True)]),
    "utctime-no-seconds": lambda: replaced(build(), with_not_after(0x17, b"3601021530Z")),
    "generalized-no-seconds": lambda: replaced(build(), with_not_after(0x18, b"203601021530Z")),
}

if __name__ == "__main__":
    directory = sys.argv[1]
    for case, make in CASES.items():
        with open(f"{directory}/{case}.der", "wb") as out:
            out.write(make())
        print(case)
