"""Prints, as pypff reads them, the folders below the top folder of a PST (the
root's first normal folder, NID type 0x02) and their messages.
Usage: folder_contents_pypff.py PST.

One line per folder, then one per message of it, in the reader's order:
  folder<TAB>path<TAB>PidTagContentCount<TAB>PidTagContentUnreadCount<TAB>messages listed
  message<TAB>path<TAB>subject<TAB>1 when read, else 0
Paths join the names below the top folder with " > "; a count the folder
lacks prints as -1."""

import sys

import pypff

CONTENT_COUNT = 0x3602
CONTENT_UNREAD = 0x3603
MESSAGE_FLAGS = 0x0E07
MSGFLAG_READ = 0x1
NID_TYPE_MASK = 0x1F
NID_TYPE_NORMAL_FOLDER = 0x02


def integer_property(item, property_id):
    for record_set in item.record_sets:
        for entry in record_set.entries:
            if entry.entry_type == property_id:
                return entry.data_as_integer
    return -1


def walk(folder, path, out):
    count = folder.number_of_sub_messages
    out.append("folder\t%s\t%d\t%d\t%d" % (path, integer_property(folder, CONTENT_COUNT),
                                          integer_property(folder, CONTENT_UNREAD), count))
    for index in range(count):
        message = folder.get_sub_message(index)
        read = integer_property(message, MESSAGE_FLAGS) & MSGFLAG_READ
        out.append("message\t%s\t%s\t%d" % (path, message.subject or "", 1 if read else 0))
    for index in range(folder.number_of_sub_folders):
        child = folder.get_sub_folder(index)
        walk(child, child.name if not path else path + " > " + child.name, out)


def main():
    pst = pypff.file()
    pst.open(sys.argv[1])
    root = pst.get_root_folder()
    top = next(folder for folder in (root.get_sub_folder(i) for i in range(root.number_of_sub_folders))
               if folder.identifier & NID_TYPE_MASK == NID_TYPE_NORMAL_FOLDER)
    out = []
    for index in range(top.number_of_sub_folders):
        child = top.get_sub_folder(index)
        walk(child, child.name, out)
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main()
