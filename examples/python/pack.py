#!/usr/bin/env python3
"""pack.py: packs TI-92 Fargo programs into a .92s archive through libprgpack
from Python (ctypes), as prgpack does, then reads the archive back and checks
that every program comes out as it went in.

    pack.py [--library PATH] [-n] [-x] [-u] [-r NAME]... [--threads N] [--time SECONDS]
            ARCHIVE.92s FILE...

Each FILE is a program (.92p), a TI-92 group file (.92g) or an archive made by
prgpack (.92s): every program it holds is packed, as prgpack packs it (the
library tells the kind of a file by its bytes). -u and -r are prgpack's: a
program replaces an earlier one of the same name, and -r leaves out every
program of that name (* and ? are wildcards; -r may be given again). ARCHIVE
may be one of the input archives: every file is read whole first, and the
archive is replaced only once the new one is made. An existing ARCHIVE that
is not a prgpack archive (a program file named by mistake) is left alone.
What pack.py prints below its first line is what prgpack prints below its
banner, byte for byte, up to the statistics.

The library is PATH, else the one the system finds (libprgpack.so.1). Without
--time the archive is stamped as prgpack stamps it: SOURCE_DATE_EPOCH's
moment when it names one, else the local time.

What a binding has to do, and where this one does it:
- Check the library's version before any other call (check_version): a
  library older than the calls it makes would fail half-way. 1.3 brought
  prgpack_version_number; a 1.1 or 1.2 library lacks even that symbol.
- Declare every function with its argument and result types (PROTOTYPES):
  size_t is c_size_t (an int would cut it to 32 bits, and (size_t)-1 means
  "none"), int64_t is c_int64, pointers are pointers. Returned strings belong
  to the library: they are copied, never freed. Byte buffers returned through
  uint8_t** are freed with prgpack_free, in `finally`.
- Check that a number fits its C type before passing it (c_integer): ctypes
  cuts a Python int to the type's width without a word.
- Pass file names as the system's bytes (os.fsencode), not as UTF-8: a name
  need not be UTF-8, and Python keeps the bytes it could not decode.
- Let no exception leave the progress callback (Progress): ctypes would print
  it, ignore it and carry on. The callback keeps it and cancels the pack, and
  pack_with_progress raises it once prgpack_packer_pack has returned, so that
  a closed standard output (pack.py ... | head) ends the run at once, quietly.
  Ctrl-C during the pack only cancels it, for the same reason.
"""

import argparse
import ctypes
import ctypes.util
import os
import signal
import sys
import tempfile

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

PRGPACK_LIMIT_PROGRAMS = 1
PRGPACK_LIMIT_PROGRAM_SIZE = 2
PRGPACK_LIMIT_IMAGE_SIZE = 3
PRGPACK_LIMIT_ARCHIVE_NAME = 4
PRGPACK_LIMIT_NAME = 5
PRGPACK_LIMIT_PROGRAM_FILE = 6
PRGPACK_LIMIT_ARCHIVE_FILE = 7
PRGPACK_LIMIT_INPUT_FILE = 8

PRGPACK_FILE_UNKNOWN = 0
PRGPACK_FILE_PROGRAM = 1
PRGPACK_FILE_GROUP = 2
PRGPACK_FILE_ARCHIVE = 3
PRGPACK_FILE_STRING = 4
PRGPACK_FILE_OTHER = 5

# pack.py makes calls that came with libprgpack 1.3 (prgpack_version_number,
# the calls for group files and archives). NEEDED_VERSION_NUMBER is the least
# prgpack_version_number() it takes (MAJOR * 10000 + MINOR * 100 + PATCH).
NEEDED_VERSION = "1.3"
NEEDED_VERSION_NUMBER = 10300

# A .92p file: the TI-Graph Link header, then the variable data the library
# packs (prgpack_packer_size bytes), the checksum, and maybe bytes behind it.
PROGRAM_FILE_HEADER = 86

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

# name: (result type, argument types), every function of prgpack.h.
PROTOTYPES = {
    "prgpack_status_text": (c_char_p, [c_int]),
    "prgpack_version": (c_char_p, []),
    "prgpack_free": (None, [c_void_p]),
    "prgpack_version_number": (c_int, []),
    "prgpack_limit": (c_size_t, [c_int]),
    "prgpack_variable_name": (c_size_t, [c_char_p, c_char_p]),
    "prgpack_text_utf8": (c_size_t, [c_char_p, c_char_p, c_size_t]),
    "prgpack_name_trimmed": (c_size_t, [c_char_p, c_char_p, c_size_t]),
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
    "prgpack_packer_add_input": (c_int, [packer_p, c_char_p, c_uint8_p, c_size_t, c_size_t_p]),
    "prgpack_packer_source": (c_char_p, [packer_p, c_size_t]),
    "prgpack_packer_set_replace": (None, [packer_p, c_int]),
    "prgpack_packer_remove_name": (c_int, [packer_p, c_char_p, c_size_t_p]),
    "prgpack_file_kind": (c_int, [c_uint8_p, c_size_t]),
    "prgpack_packer_check_name": (c_int, [packer_p, c_char_p]),
    "prgpack_packer_warnings": (c_char_p, [packer_p, c_char_p]),
    "prgpack_packer_image_size": (c_size_t, [packer_p]),
    "prgpack_packer_room": (c_size_t, [packer_p]),
    "prgpack_packer_transcript": (c_char_p, [packer_p]),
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
    "prgpack_archive_packed_size": (c_size_t, [archive_p, c_size_t]),
    "prgpack_archive_find": (c_size_t, [archive_p, c_char_p, c_size_t]),
    "prgpack_archive_group_file": (c_int, [archive_p, c_size_t_p, c_size_t, c_uint8_pp, c_size_t_p]),
    "prgpack_archive_image_size": (c_size_t, [archive_p]),
    "prgpack_archive_load_message": (c_char_p, [archive_p]),
    "prgpack_archive_set_utf8": (None, [archive_p, c_int]),
    "prgpack_archive_listing": (c_char_p, [archive_p, c_char_p]),
    "prgpack_archive_test_report": (c_char_p, [archive_p, c_char_p]),
}


class Failure(Exception):
    """Ends pack.py with its message ("ERROR: ..." and exit status 1)."""


def library_failure(lib, status, message):
    return Failure("%s (%s)" % (text(message), text(lib.prgpack_status_text(status))))


def library_version(lib):
    """prgpack_version(), which every version has; "?" for a library without it."""
    try:
        function = lib.prgpack_version
    except AttributeError:
        return "?"
    function.restype, function.argtypes = c_char_p, []
    return text(function())


def check_version(lib, path):
    """Refuses a library older than NEEDED_VERSION, before any other call."""
    try:
        function = lib.prgpack_version_number
    except AttributeError:  # 1.1 and 1.2 have no prgpack_version_number
        function = None
    else:
        function.restype, function.argtypes = c_int, []
    if function is None or function() < NEEDED_VERSION_NUMBER:
        raise Failure("libprgpack %s (`%s') is too old: pack.py needs libprgpack %s or later"
                      % (library_version(lib), path, NEEDED_VERSION))


def load_library(path):
    """The library with every prototype declared, once its version is checked."""
    path = path or ctypes.util.find_library("prgpack") or "libprgpack.so.1"
    try:
        lib = ctypes.CDLL(path)
    except OSError as error:
        raise Failure("Can't load libprgpack: %s\n"
                      "  Give the library's file with --library PATH, or its folder in LD_LIBRARY_PATH." % error)
    check_version(lib, path)
    for name, (restype, argtypes) in PROTOTYPES.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


def text(raw):
    """A text of the library (messages, reports: UTF-8), as a str that
    prints back to the same bytes."""
    return "" if raw is None else raw.decode("utf-8", "surrogateescape")


def as_bytes(data):
    """A buffer the library may read (never NULL, even for no bytes)."""
    return (ctypes.c_uint8 * len(data)).from_buffer_copy(data)


def take_buffer(lib, call):
    """Calls `call(&out, &size)`; returns the status and the bytes, the buffer freed."""
    out = c_uint8_p()
    size = c_size_t(0)
    try:
        status = call(ctypes.byref(out), ctypes.byref(size))
        return status, ctypes.string_at(out, size.value) if status == PRGPACK_OK else b""
    finally:
        lib.prgpack_free(out)


def read_whole(lib, path):
    """An input file's bytes: at most one byte more than the library reads of
    any file, so that a larger file is refused by it and not read whole."""
    try:
        with open(path, "rb") as f:
            return f.read(lib.prgpack_limit(PRGPACK_LIMIT_INPUT_FILE) + 1)
    except OSError as error:
        raise Failure("Can't read `%s': %s" % (path, error.strerror or error))


def check_output(lib, packer, name):
    """What would make the archive fail to be written, or replace what it must
    not, is found before anything is read or packed: a name that gives no
    variable name, a missing folder, an existing file that is not an archive."""
    status = lib.prgpack_packer_check_name(packer, os.fsencode(name))
    if status != PRGPACK_OK:
        raise library_failure(lib, status, lib.prgpack_packer_message(packer))
    folder = os.path.dirname(name) or "."
    if not os.path.isdir(folder):
        raise Failure("Can't create string variable `%s': there is no folder `%s'" % (name, folder))
    try:
        with open(name, "rb") as f:
            start = f.read(lib.prgpack_limit(PRGPACK_LIMIT_ARCHIVE_FILE))
    except FileNotFoundError:
        return
    except OSError as error:
        raise Failure("Can't create string variable `%s' : `%s'" % (name, error.strerror or error))
    if start and lib.prgpack_file_kind(as_bytes(start), len(start)) != PRGPACK_FILE_ARCHIVE:
        raise Failure("Output file `%s' exists and is not a prgpack archive; remove it or choose another name" % name)


def replace_file(name, data):
    """Writes the file beside its name, then renames it over the name: an old
    archive (maybe one of the inputs) is replaced whole or not at all."""
    fd, temporary = tempfile.mkstemp(prefix=".pack-py-", dir=os.path.dirname(name) or ".")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)  # mkstemp's file is the owner's alone
        os.replace(temporary, name)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


class Transcript:
    """Prints what the library adds to prgpack_packer_transcript: the lines
    prgpack prints as it loads files (Loading, Comment, Skipped) and the
    "Creating" line of a pack."""

    def __init__(self, lib, packer):
        self.lib, self.packer, self.shown = lib, packer, 0

    def show_new_lines(self):
        transcript = self.lib.prgpack_packer_transcript(self.packer) or b""
        sys.stdout.write(text(transcript[self.shown:]))
        self.shown = len(transcript)

    def pack_line(self, start):
        """The line of the pack just made that begins with `start`, as
        prgpack shows it (the archive's name escaped as on a terminal); the
        progress and statistics lines this script prints itself."""
        transcript = self.lib.prgpack_packer_transcript(self.packer) or b""
        new, self.shown = transcript[self.shown:], len(transcript)
        return next(line for line in new.splitlines(keepends=True) if line.startswith(start))


class Progress:
    """prgpack's progress line, "\\rCompressing files... 42%", every value
    printed, flushed when it shows something new. No exception may leave the
    callback: the first one is kept in `error` and the pack cancelled."""

    def __init__(self, lib, packer, count):
        self.lib, self.packer = lib, packer
        self.words = "\rCompressing file%s... " % ("s" if count > 1 else "")
        self.shown = -1
        self.error = None

    def __call__(self, per_mille, _user):
        try:
            percent = 100 if per_mille > 999 else per_mille // 10
            sys.stdout.write(self.words + ("done\n" if percent == 100 else "%02d%%" % percent))
            if percent != self.shown:
                self.shown = percent
                sys.stdout.flush()
        except BaseException as error:  # a closed pipe, anything
            self.stop(error)

    def stop(self, error):
        if self.error is None:
            self.error = error
        self.lib.prgpack_packer_cancel(self.packer)


def pack_with_progress(lib, packer, name):
    """prgpack_packer_pack with the progress line; returns its status and
    the archive, or raises what stopped the progress line or the pack.

    Ctrl-C: Python raises KeyboardInterrupt where the signal finds it, which
    during a pack is in the callback, maybe before its first line, where
    nothing can catch it. So while the library packs, SIGINT only cancels
    the pack, and the KeyboardInterrupt is raised once it has stopped."""
    progress = Progress(lib, packer, lib.prgpack_packer_count(packer))
    callback = PROGRESS_FN(progress)  # kept alive while the packer may call it
    lib.prgpack_packer_set_progress(packer, callback, None)
    interrupt = signal.getsignal(signal.SIGINT)
    if interrupt is signal.default_int_handler:
        signal.signal(signal.SIGINT, lambda _signal, _frame: progress.stop(KeyboardInterrupt()))
    try:
        status, archive = take_buffer(lib, lambda out, size: lib.prgpack_packer_pack(packer, name, out, size))
    finally:
        signal.signal(signal.SIGINT, interrupt)
        lib.prgpack_packer_set_progress(packer, PROGRESS_FN(), None)
    if progress.error is not None:
        raise progress.error
    return status, archive


def add_inputs(lib, packer, paths, transcript):
    """Adds every program of every file; returns each file's bytes and kind by
    the name the library keeps as its programs' source."""
    inputs = {}
    for path in paths:
        data = read_whole(lib, path)
        source = os.fsencode(path)
        status = lib.prgpack_packer_add_input(packer, source, as_bytes(data), len(data), None)
        transcript.show_new_lines()
        if status != PRGPACK_OK:
            raise library_failure(lib, status, lib.prgpack_packer_message(packer))
        inputs[source] = (data, lib.prgpack_file_kind(as_bytes(data), len(data)))
    return inputs


def pack(lib, args):
    packer = lib.prgpack_packer_new()
    if not packer:
        raise Failure(text(lib.prgpack_status_text(PRGPACK_NO_MEMORY)))
    name = os.fsencode(args.archive)
    try:
        check_output(lib, packer, args.archive)
        lib.prgpack_packer_set_replace(packer, 1 if args.replace else 0)
        transcript = Transcript(lib, packer)
        inputs = add_inputs(lib, packer, args.files, transcript)
        for pattern in args.remove:
            status = lib.prgpack_packer_remove_name(packer, os.fsencode(pattern), None)
            if status != PRGPACK_OK:
                raise library_failure(lib, status, lib.prgpack_packer_message(packer))
        lib.prgpack_packer_set_comments(packer, 0 if args.no_comments else 1)
        lib.prgpack_packer_set_dense(packer, 1 if args.dense else 0)
        if args.time is not None:
            lib.prgpack_packer_set_time(packer, args.time)
        status = lib.prgpack_packer_set_threads(packer, args.threads)
        if status != PRGPACK_OK:
            raise library_failure(lib, status, lib.prgpack_packer_message(packer))

        status, archive = pack_with_progress(lib, packer, name)
        if status != PRGPACK_OK:
            raise library_failure(lib, status, lib.prgpack_packer_message(packer))
        sys.stderr.write(text(lib.prgpack_packer_warnings(packer, name)))
        creating = transcript.pack_line(b"Creating string variable `")
        shown = creating[len(b"Creating string variable `"):-len(b"'...\n")]
        sys.stdout.write(text(creating))
        try:
            replace_file(args.archive, archive)
        except OSError as error:
            raise Failure("Can't create string variable `%s' : `%s'" % (text(shown), error.strerror or error))
        sys.stdout.write(text(lib.prgpack_packer_statistics(packer)))
        programs = [packed_program(lib, packer, i, inputs) for i in range(lib.prgpack_packer_count(packer))]
    finally:
        lib.prgpack_packer_free(packer)
    check(lib, archive, name, programs)


def packed_program(lib, packer, i, inputs):
    """Program i as it went in: its place in the archive, name, comment, data
    size and, for one read from a program file, its data."""
    size = lib.prgpack_packer_size(packer, i)
    data, kind = inputs[lib.prgpack_packer_source(packer, i)]
    return {
        "position": lib.prgpack_packer_position(packer, i),
        "name": lib.prgpack_packer_name(packer, i),
        "comment": lib.prgpack_packer_comment(packer, i),
        "size": size,
        "data": data[PROGRAM_FILE_HEADER:PROGRAM_FILE_HEADER + size] if kind == PRGPACK_FILE_PROGRAM else None,
    }


def check(lib, archive_bytes, name, programs):
    """Reads the archive back: every program has its name, comment and size,
    and one read from a program file the data of that file. (Of a program out
    of a group or an archive, prgpack_packer_pack has compared the data.)"""
    archive = lib.prgpack_archive_new()
    if not archive:
        raise Failure(text(lib.prgpack_status_text(PRGPACK_NO_MEMORY)))
    try:
        status = lib.prgpack_archive_load(archive, as_bytes(archive_bytes), len(archive_bytes))
        if status != PRGPACK_OK:
            raise library_failure(lib, status, lib.prgpack_archive_message(archive))
        lib.prgpack_archive_set_utf8(archive, 1)
        sys.stdout.write(text(lib.prgpack_archive_listing(archive, name)))
        for program in programs:
            k = program["position"]
            status, data = take_buffer(lib, lambda out, size: lib.prgpack_archive_program_data(archive, k, out, size))
            comment_kept = lib.prgpack_archive_comment_stored(archive, k) == 0 or \
                lib.prgpack_archive_comment(archive, k) == program["comment"]
            if status != PRGPACK_OK or lib.prgpack_archive_name(archive, k) != program["name"] or not comment_kept or \
                    len(data) != program["size"] or program["data"] not in (None, data):
                raise Failure("program %d did not come back as it went in (%s)"
                              % (k, text(lib.prgpack_status_text(PRGPACK_INTERNAL_ERROR))))
        print("All %d programs unpack as they were packed." % len(programs))
    finally:
        lib.prgpack_archive_free(archive)


def c_integer(ctype):
    """An argument type for argparse: an integer that `ctype` holds."""
    bits = 8 * ctypes.sizeof(ctype)
    low, high = -(1 << (bits - 1)), (1 << (bits - 1)) - 1

    def integer(argument):
        value = int(argument)  # argparse reports a ValueError as "invalid integer value"
        if not low <= value <= high:
            raise argparse.ArgumentTypeError("%s is out of range (%d to %d)" % (argument, low, high))
        return value

    return integer


def parse_arguments():
    parser = argparse.ArgumentParser(description="Packs TI-92 Fargo programs through libprgpack.")
    parser.add_argument("--library", help="the libprgpack shared library to load")
    parser.add_argument("-n", dest="no_comments", action="store_true", help="leave the comments out")
    parser.add_argument("-x", dest="dense", action="store_true", help="extra packing, slower")
    parser.add_argument("-u", "--replace", action="store_true",
                        help="a program replaces an earlier one of the same name (case ignored)")
    parser.add_argument("-r", "--remove", action="append", default=[], metavar="NAME",
                        help="leave out every program of that name (case ignored; * and ? are wildcards)")
    parser.add_argument("--threads", type=c_integer(c_int), default=0, help="threads to pack on (0: one per core)")
    parser.add_argument("--time", type=c_integer(c_int64), help="stamp this moment (seconds since 1970, UTC)")
    parser.add_argument("archive", help="the .92s file to write")
    parser.add_argument("files", nargs="+", metavar="file", help="a .92p, .92g or .92s file")
    return parser.parse_intermixed_args()


def main():
    args = parse_arguments()
    # A file name Python could not decode prints as the bytes it came as.
    sys.stdout.reconfigure(errors="surrogateescape")
    sys.stderr.reconfigure(errors="surrogateescape")
    try:
        lib = load_library(args.library)
        print("libprgpack %s" % text(lib.prgpack_version()))
        pack(lib, args)
        sys.stdout.flush()
    except Failure as failure:
        try:
            sys.stdout.flush()
        except BrokenPipeError:
            pass
        print("ERROR: %s" % failure, file=sys.stderr)
        return 1
    except BrokenPipeError:
        # Standard output was closed (pack.py ... | head): the end of the
        # run, not an error to report. What is still buffered goes nowhere,
        # so that Python's own flush at exit does not fail again.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    except KeyboardInterrupt:
        return 130
    return 0


if __name__ == "__main__":
    sys.exit(main())
