"""Prints what python3-pypff reads from a PST file, one tab-separated line per
fact, for the corpus comparison test:

  FOLDER <nid> <sub folders> <messages>
  MESSAGE <nid> <attachments>
  PROP <owner> <prop id> <prop type> <hex bytes or ->
  TEXT <owner> <field> <hex UTF-8 or ->

An owner is a folder or message nid in hex, or <message nid>.<attachment n>.
"""
import sys

import pypff


def hexs(data):
    return "-" if data is None or len(data) == 0 else data.hex()


def text(value):
    if value is None:
        return "-"
    if isinstance(value, bytes):
        value = value.decode("utf-8", "replace")
    return hexs(value.encode("utf-8"))


def props(owner, item):
    for s in range(item.number_of_record_sets):
        for entry in item.get_record_set(s).entries:
            print("PROP\t%s\t%04x\t%04x\t%s" % (owner, entry.entry_type, entry.value_type, hexs(entry.data)))


def walk(folder):
    nid = "%x" % folder.identifier
    print("FOLDER\t%s\t%d\t%d" % (nid, folder.number_of_sub_folders, folder.number_of_sub_messages))
    print("TEXT\t%s\tname\t%s" % (nid, text(folder.name)))
    props(nid, folder)
    for i in range(folder.number_of_sub_messages):
        message = folder.get_sub_message(i)
        mid = "%x" % message.identifier
        print("MESSAGE\t%s\t%d" % (mid, message.number_of_attachments))
        print("TEXT\t%s\tsubject\t%s" % (mid, text(message.subject)))
        print("TEXT\t%s\tsender\t%s" % (mid, text(message.sender_name)))
        print("TEXT\t%s\tbody\t%s" % (mid, text(message.plain_text_body)))
        props(mid, message)
        for a in range(message.number_of_attachments):
            props("%s.%d" % (mid, a), message.get_attachment(a))
    for i in range(folder.number_of_sub_folders):
        walk(folder.get_sub_folder(i))


pst = pypff.file()
pst.open(sys.argv[1])
walk(pst.get_root_folder())
