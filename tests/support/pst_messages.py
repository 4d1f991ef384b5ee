"""Describes the messages of a PST file the way email_oracle.py describes
messages, read by outside readers: the tests set what the converter wrote
beside what Python's email package reads in the source.

Usage: /usr/bin/python3 pst_messages.py [--envelope] PST

For every message, folder by folder (messages first, then sub-folders), a
line "=== N FOLDER" (FOLDER: the folder's path below the top folder, names
joined by "/") then lines as email_oracle.py --pst-order prints them:
subject, the plain body (PidTagBody as UTF-8) and the HTML body
(PidTagBodyHtml), one line per attachment by value (PidTagAttachMimeTag,
PidTagAttachLongFilename, PidTagAttachDataBinary), the recipient rows, and
"message" with the attached message indented. With --envelope, a line
"from" gives PidTagSentRepresentingName and PidTagSentRepresentingEmailAddress,
and a line "date" PidTagClientSubmitTime, PidTagMessageDeliveryTime and
PidTagLastModificationTime as Unix seconds ("-" when absent).

The top-level messages are read with pypff (python3-pypff 20180714), which
cannot read recipient rows nor attached messages: those come from the
pffexport export of the same file (attached messages: subject, recipients,
attachments named by their file, type "-"; their plain body from
Message.txt, as pffexport writes it).
"""

import os
import re
import subprocess
import sys
import tempfile

import pypff

from email_oracle import fnv

BODY = 0x1000
BODY_HTML = 0x1013
ATTACH_DATA = 0x3701
ATTACH_FILENAME = 0x3704
ATTACH_METHOD = 0x3705
ATTACH_LONG_FILENAME = 0x3707
ATTACH_MIME_TAG = 0x370E
CLIENT_SUBMIT_TIME = 0x0039
SENT_REPRESENTING_NAME = 0x0042
SENT_REPRESENTING_ADDRESS = 0x0065
DELIVERY_TIME = 0x0E06
LAST_MODIFICATION_TIME = 0x3008
PT_UNICODE = 0x001F
PT_STRING8 = 0x001E
PT_BINARY = 0x0102
PT_SYSTIME = 0x0040
METHOD_EMBEDDED = 5
FILETIME_UNIX_EPOCH = 116444736000000000


def entries(item):
    found = {}
    for record_set in item.record_sets:
        for entry in record_set.entries:
            found[(entry.entry_type, entry.value_type)] = entry
    return found


def text(found, tag):
    entry = found.get((tag, PT_UNICODE))
    if entry is not None and entry.data is not None:
        return entry.data.decode("utf-16-le")
    entry = found.get((tag, PT_STRING8))
    if entry is not None and entry.data is not None:
        return entry.data.rstrip(b"\0").decode("utf-8", "replace")
    return None


def body_line(kind, data):
    if data is None:
        return kind + " -"
    return "%s %d %s" % (kind, len(data), fnv(data))


def unix_time(found, tag):
    entry = found.get((tag, PT_SYSTIME))
    if entry is None or entry.data is None:
        return "-"
    ticks = int.from_bytes(entry.data[:8], "little")
    return str((ticks - FILETIME_UNIX_EPOCH) // 10000000)


def recipients(export_dir):
    path = os.path.join(export_dir, "Recipients.txt")
    if not os.path.exists(path):
        return []
    lines = []
    content = open(path, "rb").read().decode("utf-8", "replace")
    for block in re.split(r"\n\s*\n", content):
        fields = dict(re.findall(r"^([^:\n]+):\t+(.*)$", block, re.M))
        if "Recipient type" not in fields:
            continue
        kind = {"to": "to", "cc": "cc", "bcc": "bcc"}.get(fields["Recipient type"].strip().lower(), "?")
        lines.append("%s %s <%s>" % (kind, fields.get("Display name", "").strip(),
                                     fields.get("Email address", "").strip()))
    return lines


def exported_attachments(export_dir):
    """[(number, name, path)] of the exported attachment files and messages."""
    folder = os.path.join(export_dir, "Attachments")
    found = []
    if not os.path.isdir(folder):
        return found
    for name in os.listdir(folder):
        match = re.match(r"^(\d+)_(.*)$", name)
        if match:
            found.append((int(match.group(1)), match.group(2), os.path.join(folder, name)))
        match = re.match(r"^Attachment(\d+)$", name)
        if match:
            found.append((int(match.group(1)), None, os.path.join(folder, name, "Message00001")))
    return sorted(found)


def describe_exported(export_dir):
    """An attached message, from pffexport's folder for it."""
    out = []
    headers = os.path.join(export_dir, "OutlookHeaders.txt")
    subject = ""
    if os.path.exists(headers):
        match = re.search(r"^Subject:\t+(.*)$", open(headers, "rb").read().decode("utf-8", "replace"), re.M)
        subject = match.group(1).strip() if match else ""
    out.append("subject " + subject)
    body = os.path.join(export_dir, "Message.txt")
    out.append(body_line("plain", open(body, "rb").read() if os.path.exists(body) else None))
    html = os.path.join(export_dir, "Message.html")
    out.append(body_line("html", open(html, "rb").read() if os.path.exists(html) else None))
    attached = []
    for number, name, path in exported_attachments(export_dir):
        if name is None:
            attached.append(path)
            continue
        data = open(path, "rb").read()
        out.append("attachment - %s %d %s" % (name, len(data), fnv(data)))
    out.extend(recipients(export_dir))
    for path in attached:
        out.append("message")
        out.extend("  " + line for line in describe_exported(path))
    return out


def describe(message, export_dir, envelope):
    found = entries(message)
    subject = message.subject or ""
    out = ["subject " + (subject[2:] if subject.startswith("\x01") else subject)]  # 0x01: a prefix length follows
    plain = text(found, BODY)
    out.append(body_line("plain", plain.encode("utf-8") if plain is not None else None))
    html = found.get((BODY_HTML, PT_STRING8)) or found.get((BODY_HTML, PT_BINARY))
    out.append(body_line("html", html.data if html is not None else None))
    attached = []
    for index in range(message.number_of_attachments):
        attachment = message.get_attachment(index)
        values = entries(attachment)
        method = values.get((ATTACH_METHOD, 0x0003))
        if method is not None and method.data_as_integer == METHOD_EMBEDDED:
            attached.append(os.path.join(export_dir, "Attachments", "Attachment%05d" % (index + 1), "Message00001"))
            continue
        name = text(values, ATTACH_LONG_FILENAME) or text(values, ATTACH_FILENAME) or ""
        data_entry = values.get((ATTACH_DATA, PT_BINARY))
        data = data_entry.data if data_entry is not None and data_entry.data is not None else b""
        out.append("attachment %s %s %d %s" % (text(values, ATTACH_MIME_TAG) or "", name, len(data), fnv(data)))
    out.extend(recipients(export_dir))
    for path in attached:
        out.append("message")
        out.extend("  " + line for line in describe_exported(path))
    if envelope:
        out.append("from %s <%s>" % (text(found, SENT_REPRESENTING_NAME) or "",
                                     text(found, SENT_REPRESENTING_ADDRESS) or ""))
        out.append("date %s %s %s" % (unix_time(found, CLIENT_SUBMIT_TIME), unix_time(found, DELIVERY_TIME),
                                      unix_time(found, LAST_MODIFICATION_TIME)))
    return out


def exported_folder(parent_dir, name):
    """pffexport's folder for a PST folder: it writes some characters of the
    name (such as "@") as "_"."""
    wanted = re.sub(r"[^0-9A-Za-z]", "_", name)
    if os.path.isdir(parent_dir):
        for entry in os.listdir(parent_dir):
            if re.sub(r"[^0-9A-Za-z]", "_", entry) == wanted:
                return os.path.join(parent_dir, entry)
    return os.path.join(parent_dir, name)


def walk(folder, names, export_dir, envelope, out):
    for index in range(folder.number_of_sub_messages):
        message_dir = os.path.join(export_dir, "Message%05d" % (index + 1))
        number = sum(1 for line in out if line.startswith("=== "))
        out.append("=== %d %s" % (number, "/".join(names[1:])))
        out.extend(describe(folder.get_sub_message(index), message_dir, envelope))
    for index in range(folder.number_of_sub_folders):
        sub = folder.get_sub_folder(index)
        walk(sub, names + [sub.name or ""], exported_folder(export_dir, sub.name or ""), envelope, out)


def main():
    args = sys.argv[1:]
    envelope = "--envelope" in args
    path = [a for a in args if not a.startswith("--")][0]
    pst = pypff.file()
    pst.open(path)
    with tempfile.TemporaryDirectory() as scratch:
        target = os.path.join(scratch, "pst")
        subprocess.run(["pffexport", "-q", "-f", "all", "-m", "all", "-t", target, path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        out = []
        walk(pst.get_root_folder(), [], target + ".export", envelope, out)
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main()
