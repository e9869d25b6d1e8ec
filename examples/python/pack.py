#!/usr/bin/env python3
"""pack.py: packs TI-92 Fargo programs into a .92s archive through libprgpack
from Python (ctypes), as prgpack does, then reads the archive back and checks
that every program comes out as it went in.

    pack.py [--library PATH] [-n] [-x] [--threads N] [--time SECONDS] ARCHIVE.92s PROGRAM.92p...

The library is PATH, else the one the system finds (libprgpack.so.1). Without
--time the archive is stamped as prgpack stamps it: SOURCE_DATE_EPOCH's
moment when it names one, else the local time.

Every function of prgpack.h is declared below with its argument and result
types, as any binding must: size_t is c_size_t (an int would cut it to 32
bits, and (size_t)-1 means "none"), int64_t is c_int64, pointers are pointers.
Returned strings belong to the library: they are copied, never freed. Byte
buffers returned through uint8_t** are freed with prgpack_free, in `finally`.
"""

import argparse
import ctypes
import ctypes.util
import sys

# ---- prgpack.h -----------------------------------------------------------------

PRGPACK_OK = 0
PRGPACK_NO_MEMORY = 1
PRGPACK_TOO_MANY_FILES = 2
PRGPACK_INPUT_TOO_BIG = 3
PRGPACK_OUTPUT_TOO_BIG = 4
PRGPACK_SIZE_MISMATCH = 5
PRGPACK_NO_DATA = 6
PRGPACK_DAMAGED = 7
PRGPACK_BAD_PROGRAM = 8
PRGPACK_ARCHIVE_TOO_BIG = 9
PRGPACK_BAD_ARCHIVE = 10
PRGPACK_INTERNAL_ERROR = 11
PRGPACK_BAD_ARGUMENT = 12
PRGPACK_BUSY = 13
PRGPACK_CANCELLED = 14

PRGPACK_NAME_KEPT = 0
PRGPACK_NAME_UNSAFE = 1
PRGPACK_NAME_TAKEN = 2

NO_INDEX = ctypes.c_size_t(-1).value

c_int, c_int64, c_size_t = ctypes.c_int, ctypes.c_int64, ctypes.c_size_t
c_char_p, c_void_p = ctypes.c_char_p, ctypes.c_void_p
c_uint8_p = ctypes.POINTER(ctypes.c_uint8)
c_uint8_pp = ctypes.POINTER(c_uint8_p)
c_size_t_p = ctypes.POINTER(c_size_t)


class Packer(ctypes.Structure):
    """prgpack_packer, opaque."""


class Archive(ctypes.Structure):
    """prgpack_archive, opaque."""


packer_p = ctypes.POINTER(Packer)
archive_p = ctypes.POINTER(Archive)
PROGRESS_FN = ctypes.CFUNCTYPE(None, c_int, c_void_p)

# name: (result type, argument types)
PROTOTYPES = {
    "prgpack_status_text": (c_char_p, [c_int]),
    "prgpack_version": (c_char_p, []),
    "prgpack_free": (None, [c_void_p]),
    "prgpack_packer_new": (packer_p, []),
    "prgpack_packer_free": (None, [packer_p]),
    "prgpack_packer_add_file": (c_int, [packer_p, c_uint8_p, c_size_t]),
    "prgpack_packer_add_program": (c_int, [packer_p, c_char_p, c_uint8_p, c_size_t]),
    "prgpack_packer_remove": (c_int, [packer_p, c_size_t]),
    "prgpack_packer_count": (c_size_t, [packer_p]),
    "prgpack_packer_name": (c_char_p, [packer_p, c_size_t]),
    "prgpack_packer_comment": (c_char_p, [packer_p, c_size_t]),
    "prgpack_packer_size": (c_size_t, [packer_p, c_size_t]),
    "prgpack_packer_position": (c_size_t, [packer_p, c_size_t]),
    "prgpack_packer_set_comments": (None, [packer_p, c_int]),
    "prgpack_packer_set_dense": (None, [packer_p, c_int]),
    "prgpack_packer_set_time": (None, [packer_p, c_int64]),
    "prgpack_packer_set_progress": (None, [packer_p, PROGRESS_FN, c_void_p]),
    "prgpack_packer_set_threads": (c_int, [packer_p, c_int]),
    "prgpack_packer_pack": (c_int, [packer_p, c_char_p, c_uint8_pp, c_size_t_p]),
    "prgpack_packer_cancel": (c_int, [packer_p]),
    "prgpack_packer_packed_size": (c_size_t, [packer_p, c_size_t]),
    "prgpack_packer_statistics": (c_char_p, [packer_p]),
    "prgpack_packer_message": (c_char_p, [packer_p]),
    "prgpack_packer_failed_index": (c_size_t, [packer_p]),
    "prgpack_archive_new": (archive_p, []),
    "prgpack_archive_free": (None, [archive_p]),
    "prgpack_archive_load": (c_int, [archive_p, c_uint8_p, c_size_t]),
    "prgpack_archive_message": (c_char_p, [archive_p]),
    "prgpack_archive_count": (c_size_t, [archive_p]),
    "prgpack_archive_checked": (c_size_t, [archive_p]),
    "prgpack_archive_name": (c_char_p, [archive_p, c_size_t]),
    "prgpack_archive_comment_stored": (c_int, [archive_p, c_size_t]),
    "prgpack_archive_comment": (c_char_p, [archive_p, c_size_t]),
    "prgpack_archive_file_name": (c_char_p, [archive_p, c_size_t]),
    "prgpack_archive_name_fix": (c_int, [archive_p, c_size_t]),
    "prgpack_archive_size": (c_size_t, [archive_p, c_size_t]),
    "prgpack_archive_program_file": (c_int, [archive_p, c_size_t, c_uint8_pp, c_size_t_p]),
    "prgpack_archive_program_data": (c_int, [archive_p, c_size_t, c_uint8_pp, c_size_t_p]),
    "prgpack_archive_listing": (c_char_p, [archive_p, c_char_p]),
    "prgpack_archive_test_report": (c_char_p, [archive_p, c_char_p]),
}


def load_library(path):
    """The library with every prototype declared."""
    lib = ctypes.CDLL(path or ctypes.util.find_library("prgpack") or "libprgpack.so.1")
    for name, (restype, argtypes) in PROTOTYPES.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


class PrgpackError(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def text(raw):
    """A name, comment or message: the calculator's bytes, shown as Latin-1."""
    return "" if raw is None else raw.decode("latin-1")


def as_bytes(data):
    return (ctypes.c_uint8 * len(data)).from_buffer_copy(data) if data else None


def take_buffer(lib, call):
    """Calls `call(&out, &size)`; returns the bytes, the buffer freed."""
    out = c_uint8_p()
    size = c_size_t(0)
    try:
        status = call(ctypes.byref(out), ctypes.byref(size))
        return status, ctypes.string_at(out, size.value) if status == PRGPACK_OK else b""
    finally:
        lib.prgpack_free(out)


def pack(lib, args):
    programs = []
    for path in args.programs:
        with open(path, "rb") as f:
            programs.append(f.read())
    packer = lib.prgpack_packer_new()
    if not packer:
        raise PrgpackError(PRGPACK_NO_MEMORY, text(lib.prgpack_status_text(PRGPACK_NO_MEMORY)))
    try:
        for path, program in zip(args.programs, programs):
            print("Loading `%s' ..." % path)
            status = lib.prgpack_packer_add_file(packer, as_bytes(program), len(program))
            if status != PRGPACK_OK:
                raise PrgpackError(status, "%s (program %d)" % (text(lib.prgpack_packer_message(packer)),
                                                                 lib.prgpack_packer_failed_index(packer)))
            print("  Comment: `%s'" % text(lib.prgpack_packer_comment(packer, lib.prgpack_packer_count(packer) - 1)))
        lib.prgpack_packer_set_comments(packer, 0 if args.no_comments else 1)
        lib.prgpack_packer_set_dense(packer, 1 if args.dense else 0)
        if args.time is not None:
            lib.prgpack_packer_set_time(packer, args.time)
        if lib.prgpack_packer_set_threads(packer, args.threads) != PRGPACK_OK:
            raise PrgpackError(PRGPACK_BAD_ARGUMENT, text(lib.prgpack_packer_message(packer)))

        plural = "s" if len(programs) > 1 else ""

        def show(per_mille, _user):
            shown = "done\n" if per_mille > 999 else "%02d%%" % (per_mille // 10)
            sys.stdout.write("\rCompressing file%s... %s" % (plural, shown))
            sys.stdout.flush()

        progress = PROGRESS_FN(show)  # kept alive while the packer may call it
        lib.prgpack_packer_set_progress(packer, progress, None)
        name = args.archive.encode()
        status, archive = take_buffer(lib, lambda out, size: lib.prgpack_packer_pack(packer, name, out, size))
        lib.prgpack_packer_set_progress(packer, PROGRESS_FN(), None)
        if status != PRGPACK_OK:
            raise PrgpackError(status, text(lib.prgpack_packer_message(packer)))
        print("Creating string variable `%s'..." % args.archive)
        with open(args.archive, "wb") as f:
            f.write(archive)
        sys.stdout.write(text(lib.prgpack_packer_statistics(packer)))
        positions = [lib.prgpack_packer_position(packer, i) for i in range(len(programs))]
    finally:
        lib.prgpack_packer_free(packer)
    check(lib, archive, args.archive, programs, positions)


def check(lib, archive_bytes, name, programs, positions):
    """Reads the archive back: every program's data are its file's, behind
    the 86-byte header and before the 2-byte checksum."""
    archive = lib.prgpack_archive_new()
    if not archive:
        raise PrgpackError(PRGPACK_NO_MEMORY, text(lib.prgpack_status_text(PRGPACK_NO_MEMORY)))
    try:
        status = lib.prgpack_archive_load(archive, as_bytes(archive_bytes), len(archive_bytes))
        if status != PRGPACK_OK:
            raise PrgpackError(status, text(lib.prgpack_archive_message(archive)))
        sys.stdout.write(text(lib.prgpack_archive_listing(archive, name.encode())))
        for program, k in zip(programs, positions):
            status, data = take_buffer(lib, lambda out, size: lib.prgpack_archive_program_data(archive, k, out, size))
            if status != PRGPACK_OK or data != program[86:-2]:
                raise PrgpackError(PRGPACK_INTERNAL_ERROR, "program %d did not come back as it went in" % k)
        print("All %d programs unpack as they were packed." % len(programs))
    finally:
        lib.prgpack_archive_free(archive)


def main():
    parser = argparse.ArgumentParser(description="Packs TI-92 Fargo programs through libprgpack.")
    parser.add_argument("--library", help="the libprgpack shared library to load")
    parser.add_argument("-n", dest="no_comments", action="store_true", help="leave the comments out")
    parser.add_argument("-x", dest="dense", action="store_true", help="extra packing, slower")
    parser.add_argument("--threads", type=int, default=0, help="threads to pack on (0: one per core)")
    parser.add_argument("--time", type=int, help="stamp this moment (seconds since 1970, UTC)")
    parser.add_argument("archive")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    lib = load_library(args.library)
    print("libprgpack %s" % text(lib.prgpack_version()))
    try:
        pack(lib, args)
    except PrgpackError as error:
        print("ERROR: %s (%s)" % (error, text(lib.prgpack_status_text(error.status))), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
