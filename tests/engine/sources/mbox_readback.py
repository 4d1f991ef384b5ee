"""Reads mbox files back with Python's mailbox module and compares every
message with the bytes a test expects.

usage: /usr/bin/python3 mbox_readback.py ROOT LIST

LIST holds one line per mbox file below ROOT: "<mbox file>\t<folder>", where
the folder holds the expected messages as 1.eml, 2.eml, ... (line ends LF,
no trailing line end). A message read back is compared after one ">" of
quoting is taken off every line of ">"s followed by "From " and its trailing
line ends are dropped. Every file named "mbox" below ROOT must be listed.
Prints one line per difference and "<n> messages match"; exits 1 on any
difference.
"""
import mailbox
import os
import re
import sys

QUOTED_FROM = re.compile(rb'^>(>*From )', re.M)


def normalise(data):
    data = data.replace(b'\r\n', b'\n').replace(b'\r', b'\n')
    return QUOTED_FROM.sub(rb'\1', data).rstrip(b'\n')


def expected_messages(folder):
    messages = []
    while os.path.exists(os.path.join(folder, '%d.eml' % (len(messages) + 1))):
        with open(os.path.join(folder, '%d.eml' % (len(messages) + 1)), 'rb') as f:
            messages.append(f.read())
    return messages


def main(root, listing):
    differences = 0
    matched = 0
    listed = set()
    with open(listing, encoding='utf-8') as f:
        for line in f:
            path, folder = line.rstrip('\n').split('\t')
            listed.add(os.path.realpath(path))
            expected = expected_messages(folder)
            box = mailbox.mbox(path, create=False)
            found = [normalise(box.get_bytes(key)) for key in box.keys()]
            if len(found) != len(expected):
                print('%s: %d messages, expected %d' % (path, len(found), len(expected)))
                differences += 1
            for n, (got, want) in enumerate(zip(found, expected), 1):
                if got == want:
                    matched += 1
                else:
                    print('%s: message %d differs' % (path, n))
                    differences += 1
    for folder, _, files in os.walk(root):
        if 'mbox' in files and os.path.realpath(os.path.join(folder, 'mbox')) not in listed:
            print('%s: not expected' % os.path.join(folder, 'mbox'))
            differences += 1
    print('%d messages match' % matched)
    return 1 if differences else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
