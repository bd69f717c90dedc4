#!/usr/bin/python3
"""Parses a received message with Python's email package and prints what the
tests check as JSON: decoded headers, the parts with their decoded content,
and the longest line of the raw message."""
import email
import email.header
import email.policy
import hashlib
import json
import sys

raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
parts = []
for part in msg.walk():
    if part.is_multipart():
        continue
    data = part.get_payload(decode=True) or b""
    entry = {"type": part.get_content_type(), "filename": part.get_filename(),
             "cte": part.get("Content-Transfer-Encoding", ""), "charset": part.get_content_charset(),
             "size": len(data), "md5": hashlib.md5(data).hexdigest()}
    if part.get_content_maintype() == "text":
        entry["text"] = data.decode(part.get_content_charset() or "ascii")
    parts.append(entry)
# The To header decoded by the letter of RFC 2047 (the package's own reading
# of address headers keeps the blank between adjacent encoded words).
to_rfc2047 = str(email.header.make_header(email.header.decode_header(email.message_from_bytes(raw)["To"] or "")))
lines = raw.split(b"\r\n")
print(json.dumps({
    "subject": str(msg["Subject"]), "from": str(msg["From"]), "to": str(msg["To"]), "to_rfc2047": to_rfc2047,
    "cc": str(msg["Cc"] or ""), "bcc": str(msg["Bcc"] or ""),
    "sender": str(msg["Sender"] or ""), "reply_to": str(msg["Reply-To"] or ""),
    "x_priority": str(msg["X-Priority"] or ""), "importance": str(msg["Importance"] or ""),
    "date": str(msg["Date"] or ""), "message_id": str(msg["Message-ID"] or ""),
    "user_agent": str(msg["User-Agent"] or ""),
    "defects": [str(d) for d in msg.defects], "parts": parts,
    "max_line": max(len(l) for l in lines), "bare_lf": b"\n" in raw.replace(b"\r\n", b""),
}))
