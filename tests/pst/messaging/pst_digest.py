"""Prints what outside readers find in a PST, in the digest form the store
scenario test expects: the folder tree with message counts, each message's
subject and attachment bytes (pypff), its recipients and attached messages
(pffexport).

usage: /usr/bin/python3 pst_digest.py FILE EXPORT_DIR
"""
import os
import subprocess
import sys

import pypff


def pattern_ok(data, seed):
    return all(b == (i * 7 + seed) & 0xFF for i, b in enumerate(data))


def recipients_of(message_dir):
    """Display names from pffexport's Recipients.txt, in row order."""
    path = os.path.join(message_dir, 'Recipients.txt')
    if not os.path.exists(path):
        return []
    names = []
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            key, _, value = line.partition(':')
            if key.strip() == 'Display name':
                names.append(value.strip().strip("'"))
    return names


def subject_of(message_dir):
    """The subject pffexport wrote for an exported message."""
    with open(os.path.join(message_dir, 'OutlookHeaders.txt'), encoding='utf-8', errors='replace') as f:
        for line in f:
            key, _, value = line.partition(':')
            if key.strip() == 'Subject':
                return value.strip()
    return ''


def main():
    path, export = sys.argv[1], sys.argv[2]
    subprocess.run(['pffexport', '-q', '-t', os.path.join(export, 'x'), path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    export_root = os.path.join(export, 'x.export')
    pst = pypff.file()
    pst.open(path)
    out = []

    def walk(folder, names):
        here = '/'.join(names)
        out.append('folder %s messages %d' % (here, folder.number_of_sub_messages))
        for i in range(folder.number_of_sub_messages):
            m = folder.get_sub_message(i)
            message_dir = os.path.join(export_root, *names, 'Message%05d' % (i + 1))
            parts = []
            for a in range(m.number_of_attachments):
                att = m.get_attachment(a)
                embedded = os.path.join(message_dir, 'Attachments', 'Attachment%05d' % (a + 1), 'Message00001')
                if os.path.isdir(embedded):
                    parts.append('message:%s/%s' % (subject_of(embedded), ';'.join(recipients_of(embedded))))
                else:
                    size = att.size
                    data = att.read_buffer(size) if size else b''
                    parts.append('%d:%s' % (size, 'ok' if pattern_ok(data, size & 0xFF) else 'bad'))
            out.append('message %s %d subject=%s recipients=%s attachments=%s' % (
                here, i, m.subject, ';'.join(recipients_of(message_dir)), ' '.join(parts)))
        for j in range(folder.number_of_sub_folders):
            sub = folder.get_sub_folder(j)
            walk(sub, names + [sub.name])

    root = pst.get_root_folder()
    for j in range(root.number_of_sub_folders):
        sub = root.get_sub_folder(j)
        walk(sub, [sub.name])
    print('\n'.join(out))


main()
