"""Writes the RTF body that readpst (-j 0) exports for the only message of a
PST: the rtf-body.rtf part of the message it writes as .eml.
Usage: rtf_body_readpst.py PST EXPORT_DIR RTF_OUTPUT."""

import email
import glob
import os
import subprocess
import sys
from email import policy


def main():
    pst, export, output = sys.argv[1:4]
    os.makedirs(export, exist_ok=True)
    subprocess.run(['readpst', '-q', '-j', '0', '-e', '-o', export, pst], check=True)
    messages = glob.glob(os.path.join(export, '**', '*.eml'), recursive=True)
    if len(messages) != 1:
        sys.exit('%d messages exported, 1 expected' % len(messages))
    with open(messages[0], 'rb') as f:
        message = email.message_from_binary_file(f, policy=policy.default)
    for part in message.walk():
        if part.get_filename() == 'rtf-body.rtf':
            with open(output, 'wb') as f:
                f.write(part.get_payload(decode=True))
            return
    sys.exit('no rtf-body.rtf in the exported message')


if __name__ == '__main__':
    main()
