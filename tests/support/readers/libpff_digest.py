"""What libpff reads of a PST (pypff, and pffexport -f all for what pypff
does not show: recipients and attached messages), as the digest lines that
pst_extractor_digest.js prints for pst-extractor:

  folder PATH messages N
  message PATH subject=S recipients=R1;R2 attachments=A1 A2 bodies=K rtf=H

PATH: the folder names from the root's children down, joined by "/". An
attachment is SIZE:SHA1 of its data (12 hex digits), or "message" for an
attached message (pst-extractor 1.12.0 gives none of their content; walk()
does). K: the body files pffexport wrote, of text, html and rtf.
H: SHA1 of pypff's rtf_body, or "-". Characters beyond U+FFFF print as "?"
(pypff misreads them).

usage: /usr/bin/python3 libpff_digest.py FILE EXPORT_DIR
As a module: walk(FILE, EXPORT_DIR) gives the folders with their messages.
"""
import hashlib
import os
import re
import subprocess
import sys

import pypff

ATTACH_METHOD = 0x3705
ATTACH_EMBEDDED_MESSAGE = 5
BODY_FILES = (('text', 'Message.txt'), ('html', 'Message.html'), ('rtf', 'Message.rtf'))


def bmp_only(text):
    return ''.join('?' if ord(c) > 0xFFFF else c for c in (text or ''))


def sha12(data):
    return hashlib.sha1(data).hexdigest()[:12]


def fields(path, key):
    """The values of KEY in one of pffexport's "Key: value" files, in order."""
    if not os.path.exists(path):
        return []
    values = []
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            name, _, value = line.partition(':')
            if name.strip() == key:
                values.append(value.strip())
    return values


def export_dir(parent, name):
    """pffexport's folder for NAME below PARENT: it writes some characters of
    a name as "_" ("a@b" becomes "a_b")."""
    if os.path.isdir(os.path.join(parent, name)):
        return os.path.join(parent, name)
    pattern = re.compile(''.join('(?:%s|_)' % re.escape(c) for c in name) + r'\Z')
    found = [d for d in (os.listdir(parent) if os.path.isdir(parent) else []) if pattern.match(d)]
    return os.path.join(parent, found[0] if len(found) == 1 else name)


def attach_method(attachment):
    for record_set in attachment.record_sets:
        for entry in record_set.entries:
            if entry.entry_type == ATTACH_METHOD:
                return entry.data_as_integer
    return None


def rtf_of(message):
    """The RTF libpff decompresses, without the NUL it appends; None without one."""
    rtf = message.rtf_body
    if rtf and rtf.endswith(b'\0'):
        rtf = rtf[:-1]
    return rtf or None


def read_message(message, message_dir):
    attachments = []
    for a in range(message.number_of_attachments):
        attachment = message.get_attachment(a)
        inner = os.path.join(message_dir, 'Attachments', 'Attachment%05d' % (a + 1), 'Message00001')
        if attach_method(attachment) == ATTACH_EMBEDDED_MESSAGE:
            subject = (fields(os.path.join(inner, 'OutlookHeaders.txt'), 'Subject') or ['?'])[0]
            attachments.append(('message', subject, fields(os.path.join(inner, 'Recipients.txt'), 'Display name')))
        else:
            size = attachment.size
            attachments.append(('data', attachment.read_buffer(size) if size else b''))
    return {'subject': message.subject or '',
            'recipients': fields(os.path.join(message_dir, 'Recipients.txt'), 'Display name'),
            'attachments': attachments,
            'bodies': [kind for kind, name in BODY_FILES if os.path.exists(os.path.join(message_dir, name))],
            'rtf': rtf_of(message)}


def walk(path, export):
    """[(folder names, [message dicts])], depth first in pypff's order."""
    os.makedirs(export, exist_ok=True)
    subprocess.run(['pffexport', '-q', '-f', 'all', '-t', os.path.join(export, 'x'), path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    export_root = os.path.join(export, 'x.export')
    pst = pypff.file()
    pst.open(path)
    folders = []

    def visit(folder, names, folder_dir):
        messages = [read_message(folder.get_sub_message(i), os.path.join(folder_dir, 'Message%05d' % (i + 1)))
                    for i in range(folder.number_of_sub_messages)]
        folders.append((names, messages))
        for j in range(folder.number_of_sub_folders):
            sub = folder.get_sub_folder(j)
            visit(sub, names + [sub.name or ''], export_dir(folder_dir, sub.name or ''))

    visit(pst.get_root_folder(), [], export_root)
    return folders[1:]


def attachment_text(attachment):
    if attachment[0] == 'message':
        return 'message'
    return '%d:%s' % (len(attachment[1]), sha12(attachment[1]))


def digest_lines(folders):
    lines = []
    for names, messages in folders:
        here = '/'.join(bmp_only(n) for n in names)
        lines.append('folder %s messages %d' % (here, len(messages)))
        for m in messages:
            rtf = m['rtf']
            rtf_hash = sha12(rtf.decode('utf-8', 'replace').strip().encode('utf-8')) if rtf else '-'
            lines.append('message %s subject=%s recipients=%s attachments=%s bodies=%s rtf=%s' % (
                here, bmp_only(m['subject']), ';'.join(bmp_only(n) for n in m['recipients']),
                ' '.join(attachment_text(a) for a in m['attachments']), ','.join(m['bodies']), rtf_hash))
    return lines


def main():
    sys.stdout.reconfigure(encoding='utf-8')
    print('\n'.join(digest_lines(walk(sys.argv[1], sys.argv[2]))))


if __name__ == '__main__':
    main()
