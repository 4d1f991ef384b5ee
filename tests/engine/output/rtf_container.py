"""Reads a PidTagRtfCompressed value in the uncompressed form that
[MS-OXRTFCP] defines and writes the RTF it holds.
Usage: rtf_container.py CONTAINER OUTPUT. Exit 1, with the reason on stderr,
when the container breaks the format.

Header (2.1.3.1.1), little-endian 32-bit: COMPSIZE (bytes after this field),
RAWSIZE (bytes of RTF), COMPTYPE ("MELA" uncompressed, "LZFu" compressed),
CRC (computed over the compressed data; MUST be 0 when uncompressed)."""

import struct
import sys

MELA = 0x414C454D
LZFU = 0x75465A4C


def main():
    container = open(sys.argv[1], "rb").read()
    if len(container) < 16:
        sys.exit("shorter than the 16-byte header")
    comp_size, raw_size, comp_type, crc = struct.unpack_from("<IIII", container)
    if comp_size != len(container) - 4:
        sys.exit("COMPSIZE %d, but %d bytes follow it" % (comp_size, len(container) - 4))
    data = container[16:]
    if comp_type == MELA:
        if crc != 0:
            sys.exit("uncompressed content with CRC 0x%08X, not 0" % crc)
        if raw_size != len(data):
            sys.exit("RAWSIZE %d, but %d bytes of RTF" % (raw_size, len(data)))
        rtf = data
    elif comp_type == LZFU:
        sys.exit("compressed (LZFu) content: we only ever write the uncompressed form")
    else:
        sys.exit("unknown COMPTYPE 0x%08X" % comp_type)
    open(sys.argv[2], "wb").write(rtf)


if __name__ == "__main__":
    main()
