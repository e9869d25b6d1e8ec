#!/usr/bin/env python3
"""Writes the Windows zip so that the same files give the same bytes.

    windows-zip.py STAGING TOP OUTPUT SECONDS

packs the folder STAGING/TOP as TOP/... into OUTPUT: the folders and files
in the order of their names, every entry dated SECONDS (since 1970, UTC;
the source's date), with fixed modes (0755 for folders and programs, 0644
for the rest, for unzip on Unix systems; Windows reads the folder flag) and
no owner or extra field, the files deflated at level 9. What the system the
zip is made on would add (the order it lists a folder in, the files' times,
owners and modes, its time zone) is left out.
"""
import os
import sys
import time
import zipfile

# The earliest moment a zip entry can carry.
DOS_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC
DIRECTORY = 0x10  # FILE_ATTRIBUTE_DIRECTORY
UNIX = 3  # the system the modes are of


def entries(staging, top):
    """(name in the zip, path on disk, is a folder) for every entry, sorted."""
    found = []
    for folder, folders, files in os.walk(os.path.join(staging, top)):
        relative = os.path.relpath(folder, staging).replace(os.sep, "/")
        if relative != top:
            found.append((relative + "/", folder, True))
        found.extend((relative + "/" + name, os.path.join(folder, name), False) for name in files)
    return sorted(found)


def write_zip(staging, top, output, seconds):
    moment = time.gmtime(max(seconds, DOS_EPOCH))[:6]
    partial = output + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, path, is_folder in entries(staging, top):
            info = zipfile.ZipInfo(name, moment)
            info.create_system = UNIX
            if is_folder:
                info.external_attr = (0o40755 << 16) | DIRECTORY
                archive.writestr(info, b"")
            else:
                mode = 0o100755 if name.endswith(".exe") else 0o100644
                info.external_attr = mode << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as file:
                    archive.writestr(info, file.read(), compresslevel=9)
    os.replace(partial, output)


def main(arguments):
    if len(arguments) != 4 or not arguments[3].isdigit():
        sys.exit("usage: windows-zip.py STAGING TOP OUTPUT SECONDS")
    staging, top, output, seconds = arguments
    write_zip(staging, top, output, int(seconds))


if __name__ == "__main__":
    main(sys.argv[1:])
