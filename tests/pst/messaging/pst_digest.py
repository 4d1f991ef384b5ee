"""Prints what libpff finds in a PST, in the digest form the store scenario
test expects: the folder tree with message counts, each message's subject,
recipients and attachments, an attachment as its size and whether its bytes
are the scenario's pattern, or as the attached message's subject and
recipients.

usage: /usr/bin/python3 pst_digest.py FILE EXPORT_DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support', 'readers'))
import libpff_digest  # noqa: E402


def pattern_ok(data, seed):
    return all(b == (i * 7 + seed) & 0xFF for i, b in enumerate(data))


def attachment_text(attachment):
    if attachment[0] == 'message':
        return 'message:%s/%s' % (attachment[1], ';'.join(attachment[2]))
    data = attachment[1]
    return '%d:%s' % (len(data), 'ok' if pattern_ok(data, len(data) & 0xFF) else 'bad')


def main():
    out = []
    for names, messages in libpff_digest.walk(sys.argv[1], sys.argv[2]):
        here = '/'.join(names)
        out.append('folder %s messages %d' % (here, len(messages)))
        for i, m in enumerate(messages):
            out.append('message %s %d subject=%s recipients=%s attachments=%s' % (
                here, i, m['subject'], ';'.join(m['recipients']),
                ' '.join(attachment_text(a) for a in m['attachments'])))
    print('\n'.join(out))


main()
