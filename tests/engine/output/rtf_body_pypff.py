"""Writes what pypff reads of the RTF body of the first message of a PST: the
bytes of PidTagRtfCompressed as stored, and the RTF text that libpff
decompresses from them (rtf_body, without the NUL libpff appends).
Usage: rtf_body_pypff.py PST PROPERTY_OUTPUT RTF_OUTPUT."""

import sys

import pypff

RTF_COMPRESSED = 0x1009
PT_BINARY = 0x0102


def messages(folder):
    for index in range(folder.number_of_sub_messages):
        yield folder.get_sub_message(index)
    for index in range(folder.number_of_sub_folders):
        yield from messages(folder.get_sub_folder(index))


def main():
    pst = pypff.file()
    pst.open(sys.argv[1])
    message = next(messages(pst.get_root_folder()), None)
    if message is None:
        sys.exit("no message")
    stored = None
    for record_set in message.record_sets:
        for entry in record_set.entries:
            if entry.entry_type == RTF_COMPRESSED and entry.value_type == PT_BINARY:
                stored = entry.data
    if stored is None:
        sys.exit("no PidTagRtfCompressed")
    with open(sys.argv[2], "wb") as f:
        f.write(stored)
    rtf = message.rtf_body
    if rtf.endswith(b"\0"):
        rtf = rtf[:-1]
    with open(sys.argv[3], "wb") as f:
        f.write(rtf)


if __name__ == "__main__":
    main()
