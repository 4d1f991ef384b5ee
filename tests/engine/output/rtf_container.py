"""Reads a PidTagRtfCompressed value in the compressed ("LZFu") form that
[MS-OXRTFCP] defines and writes the RTF it holds; a decoder of our own,
written from that document, that refuses anything the format does not allow.
Usage: rtf_container.py [--preload-lf-cr] CONTAINER OUTPUT. Exit 1, with the
reason on stderr, when the container breaks the format. --preload-lf-cr
pre-loads LF CR where the format has CR LF, as pst-extractor does, so that a
test can show that nothing is copied from those two bytes.

Header (2.1.3.1.1), little-endian 32-bit: COMPSIZE (bytes after this field),
RAWSIZE (bytes of RTF), COMPTYPE ("LZFu" compressed), CRC (over the
compressed contents). Contents: runs of a control byte and up to 8 tokens,
least significant bit first: 0 a literal, 1 a big-endian reference of a
12-bit dictionary offset and a 4-bit length minus 2; the stream ends with a
reference to the current write position."""

import struct
import sys

LZFU = 0x75465A4C
PRELOAD = (b"{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
           b"\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
           b"\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx")


def crc32(data):
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    crc = 0
    for b in data:
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc


def decompress(contents, raw_size, preload):
    dictionary = bytearray(4096)
    dictionary[:len(preload)] = preload
    write = len(PRELOAD)
    out = bytearray()
    at = 0
    while at < len(contents):
        control = contents[at]
        at += 1
        for bit in range(8):
            if not control >> bit & 1:
                if at >= len(contents):
                    sys.exit("literal past the end of the contents")
                byte = contents[at]
                at += 1
                out.append(byte)
                dictionary[write] = byte
                write = (write + 1) % 4096
                continue
            if at + 2 > len(contents):
                sys.exit("reference past the end of the contents")
            value = contents[at] << 8 | contents[at + 1]
            at += 2
            offset, length = value >> 4, (value & 0xF) + 2
            if offset == write:
                if at != len(contents):
                    sys.exit("%d bytes after the end token" % (len(contents) - at))
                if len(out) != raw_size:
                    sys.exit("RAWSIZE %d, but %d bytes decompressed" % (raw_size, len(out)))
                return bytes(out)
            for k in range(length):
                byte = dictionary[(offset + k) % 4096]
                out.append(byte)
                dictionary[write] = byte
                write = (write + 1) % 4096
    sys.exit("no end token")


def main():
    args = sys.argv[1:]
    preload = PRELOAD
    if args and args[0] == "--preload-lf-cr":
        preload = PRELOAD.replace(b"\r\n", b"\n\r")
        args = args[1:]
    container = open(args[0], "rb").read()
    if len(container) < 16:
        sys.exit("shorter than the 16-byte header")
    comp_size, raw_size, comp_type, crc = struct.unpack_from("<IIII", container)
    if comp_size != len(container) - 4:
        sys.exit("COMPSIZE %d, but %d bytes follow it" % (comp_size, len(container) - 4))
    if comp_type != LZFU:
        sys.exit("COMPTYPE 0x%08X, not LZFu" % comp_type)
    contents = container[16:]
    if crc != crc32(contents):
        sys.exit("CRC 0x%08X, computed 0x%08X" % (crc, crc32(contents)))
    open(args[1], "wb").write(decompress(contents, raw_size, preload))


if __name__ == "__main__":
    main()
