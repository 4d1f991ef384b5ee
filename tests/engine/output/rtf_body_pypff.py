"""Writes the bytes of PidTagRtfCompressed of the first message of a PST as
pypff reads them. Usage: rtf_property_pypff.py PST OUTPUT.

The property is read raw: libpff and libpst of Debian 12 cannot undo the
uncompressed [MS-OXRTFCP] container (COMPTYPE "MELA"); both run the LZFu
decompressor on it whatever the COMPTYPE says (libpff first checks an LZFu
CRC and refuses; libpst returns garbage)."""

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
    for record_set in message.record_sets:
        for entry in record_set.entries:
            if entry.entry_type == RTF_COMPRESSED and entry.value_type == PT_BINARY:
                with open(sys.argv[2], "wb") as f:
                    f.write(entry.data)
                return
    sys.exit("no PidTagRtfCompressed")


if __name__ == "__main__":
    main()
