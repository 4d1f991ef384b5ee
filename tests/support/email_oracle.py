"""What Python's email package reads in a message, as the converter should
put it in a PST: an outside reading for the tests.

Usage: email_oracle.py [--pst-order] FILE...
  FILE          one message (its bytes as the converter gets them), or, when
                its name ends in ".mbox", an mbox file, cut into messages as
                the mbox reader cuts it
                (a line starting "From " separates; the first line always
                does; lines end at LF, CR LF or a lone CR and are given CR LF;
                one ">" taken off ">From " lines)
  --pst-order   as a PST holds the message: related items and attachments
                in one list (related items with data first, then the
                attachments), recipients with the names and addresses a
                recipient row gets (the address for a missing name, "-" and
                "-@-" when both are missing), empty bodies absent

Prints, for each FILE, a line "### FILE", then one description a message
(see describe()) with a line "=== N" before each. Only the classification follows the kit's documented rules
(platform/mime/email.h), since MIME leaves it open; every decoding (bodies,
charsets, transfer encodings, file names, addresses) is Python's.
"""

import email
import email.header
import email.policy
import email.utils
import re
import sys

CR_LF = b"\r\n"


def fnv(data):
    """FNV-1a, 64 bits: the same hash the C++ side prints."""
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def mbox_messages(data):
    # Lines end at LF, CR LF or a lone CR; nothing follows a final line end.
    lines = re.split(rb"\r\n|\r|\n", data)
    if lines and lines[-1] == b"":
        lines.pop()
    messages, current, started = [], [], False
    for line in lines:
        if not started or line.startswith(b"From "):
            if started and current:
                messages.append(current)
            current, started = [], True
            continue
        if re.match(rb">+From ", line):
            line = line[1:]
        current.append(line)
    if current:
        messages.append(current)
    return [b"".join(l + CR_LF for l in m) for m in messages]


def raw_text(raw):
    """Raw 8-bit header bytes: UTF-8 when they are valid, else windows-1252
    (the kit's guess; MIME leaves it open)."""
    try:
        return raw.decode("utf-8")
    except UnicodeError:
        return raw.decode("cp1252", "replace")


def decode_words(value):
    """A header value (or parameter) with its encoded words decoded."""
    if isinstance(value, email.header.Header):
        pieces = []
        for data, charset in email.header.decode_header(value):
            if isinstance(data, str):
                pieces.append(data)
            elif charset in (None, "unknown-8bit"):
                pieces.append(raw_text(data))
            else:
                pieces.append(data.decode(charset, "replace"))
        value = "".join(pieces)
    try:
        value = raw_text(value.encode("ascii", "surrogateescape"))
    except UnicodeError:
        pass
    try:
        return str(email.header.make_header(email.header.decode_header(value)))
    except Exception:
        return value


def text_of(part):
    data = part.get_payload(decode=True) or b""
    charset = part.get_content_charset()
    for name in ([charset] if charset and charset not in ("us-ascii", "ascii") else []):
        try:
            return data.decode(name, "replace").encode("utf-8")
        except LookupError:
            pass
    try:
        return data.decode("utf-8").encode("utf-8")
    except UnicodeError:
        return data.decode("cp1252", "replace").encode("utf-8")


def raw_param(part, header, name):
    """A parameter as the header's bytes hold it (Python's own lookup turns
    raw 8-bit text into replacement characters first), RFC 2231 decoded."""
    for key, value in part.raw_items():
        if key.lower() != header.lower():
            continue
        params = email.message._parseparam(value)
        found = [(k.strip().lower(), v) for k, v in (p.split("=", 1) for p in params[1:] if "=" in p)]
        pairs = [(k, email.utils.unquote(v.strip())) for k, v in found]
        decoded = email.utils.decode_params([("", "")] + pairs)[1:]
        for k, v in decoded:
            if k == name:
                return decode_words(email.utils.unquote(email.utils.collapse_rfc2231_value(v)))
        return None
    return None


def filename(part):
    """As get_filename(): the disposition's filename, else the type's name."""
    for header, name in (("Content-Disposition", "filename"), ("Content-Type", "name")):
        value = raw_param(part, header, name)
        if value is not None:
            return value.strip()
    return ""


def is_attachment(part):
    return part.get_content_disposition() == "attachment"


def smime_signed(part):
    protocol = (part.get_param("protocol") or "").lower()
    if protocol:
        return protocol in ("application/pkcs7-signature", "application/x-pkcs7-signature")
    payload = part.get_payload()
    return isinstance(payload, list) and len(payload) > 1 and payload[1].get_content_type() in (
        "application/pkcs7-signature", "application/x-pkcs7-signature")


class Reading:
    def __init__(self):
        self.plain, self.html = [], []
        self.related, self.attachments, self.messages = [], [], []

    def walk(self, part):
        if part.get_content_type() == "message/rfc822" or isinstance(part.get_payload(), email.message.Message):
            self.messages.append(part)
            return
        if part.is_multipart():
            children = part.get_payload()
            related = part.get_content_type() == "multipart/related"
            root = 0
            if related and part.get_param("start"):
                start = part.get_param("start").strip("<>")
                for i, child in enumerate(children):
                    if (child.get("Content-ID") or "").strip().strip("<>") == start:
                        root = i
            for i, child in enumerate(children):
                if related and i != root and not child.is_multipart() and child.get_content_type() != "message/rfc822":
                    self.related.append(child)
                else:
                    self.walk(child)
            return
        body = not is_attachment(part) and not filename(part)
        if body and part.get_content_type() == "text/plain":
            self.plain.append(part)
        elif body and part.get_content_type() == "text/html":
            self.html.append(part)
        else:
            self.attachments.append(part)


def item_line(kind, part, related):
    data = part.get_payload(decode=True) or b""
    name = filename(part)
    if related and raw_param(part, "Content-Type", "name") is not None:
        # The related parts lose their Content-Disposition before conversion:
        # the name parameter is what stays.
        name = raw_param(part, "Content-Type", "name").strip()
    return "%s %s %s %d %s" % (kind, part.get_content_type(), name, len(data), fnv(data))


def attached_message(part):
    payload = part.get_payload()
    if isinstance(payload, list) and payload and isinstance(payload[0], email.message.Message):
        return payload[0]
    if isinstance(payload, email.message.Message):
        return payload
    return email.message_from_bytes(part.get_payload(decode=True) or b"", policy=email.policy.compat32)


def describe(message, pst_order, indent=""):
    out = []
    body = message
    while body.get_content_type() == "multipart/signed" and smime_signed(body) and body.get_payload():
        body = body.get_payload()[0]
    reading = Reading()
    reading.walk(body)
    subject = decode_words(message.get("Subject", ""))
    out.append("subject " + subject.replace("\r", "").replace("\n", "").strip())
    if reading.plain:
        text = b""
        for piece in reading.plain:
            if text and not text.endswith(b"\n"):
                text += CR_LF
            text += text_of(piece)
        out.append("plain %d %s" % (len(text), fnv(text)) if text or not pst_order else "plain -")
    else:
        out.append("plain -")
    if reading.html:
        text = b"".join(text_of(piece) for piece in reading.html)
        out.append("html %d %s" % (len(text), fnv(text)) if text or not pst_order else "html -")
    else:
        out.append("html -")
    if pst_order:
        for part in reading.related:
            if part.get_payload(decode=True):
                out.append(item_line("attachment", part, True))
    else:
        out.extend(item_line("related", part, True) for part in reading.related)
    out.extend(item_line("attachment", part, False) for part in reading.attachments)
    for kind in ("To", "Cc", "Bcc"):
        for name, address in email.utils.getaddresses(message.get_all(kind) or []):
            if not name and not address:
                continue
            name, address = decode_words(name).strip(), address.strip()
            if pst_order:
                name = name or address or "-"
                address = address or "-@-"
            out.append("%s %s <%s>" % (kind.lower(), name, address))
    for part in reading.messages:
        inner = attached_message(part)
        out.append("message")
        out.extend("  " + line for line in describe(inner, pst_order))
    return [indent + line for line in out]


def main():
    args = sys.argv[1:]
    pst_order = "--pst-order" in args
    for path in [a for a in args if not a.startswith("--")]:
        print("### " + path)
        data = open(path, "rb").read()
        messages = mbox_messages(data) if path.endswith(".mbox") else [data]
        for i, raw in enumerate(messages):
            print("=== %d" % i)
            message = email.message_from_bytes(raw, policy=email.policy.compat32)
            print("\n".join(describe(message, pst_order)))


if __name__ == "__main__":
    main()
