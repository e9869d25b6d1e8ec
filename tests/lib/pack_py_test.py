#!/usr/bin/env python3
"""Black-box tests of examples/python/pack.py, the library's Python example:
run as a user runs it, against a libprgpack and the prgpack of the same
build, it must write prgpack's archives byte for byte and print what prgpack
prints, and end every refusal with a message (never a traceback), before it
packs when the refusal allows.

    pack_py_test.py --library LIBPRGPACK.so --prgpack PRGPACK --cc CC [unittest arguments]

CC builds two stand-ins for older libraries. ctest runs it against the build
(lib.example_python), tools/check-install.sh against the installed library.
"""

import argparse
import glob
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = sorted(glob.glob(os.path.join(ROOT, "examples", "*.92p")))
SAMPLES = sorted(glob.glob(os.path.join(ROOT, "tests", "data", "programs", "*.92p")))
GROUPS = os.path.join(ROOT, "tests", "data", "groups")
HEADER = os.path.join(ROOT, "src", "lib", "prgpack.h")
EPOCH = "920642829"  # Fri Mar  5 14:07:09 1999

# Set from the command line.
LIBRARY = PRGPACK = CC = PACK_PY = None


def example(name):
    return os.path.join(ROOT, "examples", name)


def run(command, cwd, env=None, **kwargs):
    full_env = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH)
    full_env.update(env or {})
    return subprocess.run(command, cwd=cwd, env=full_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=120, **kwargs)


def pack_py(arguments, cwd, library=None, **kwargs):
    return run([sys.executable, PACK_PY, "--library", library or LIBRARY] + arguments, cwd, **kwargs)


def below_banner(stdout):
    """What prgpack prints below its banner."""
    return stdout.split(b"\n\n", 1)[1]


def tool_lines(stdout):
    """What pack.py prints of prgpack's lines: behind its first line
    ("libprgpack 1.3.0"), up to its own listing."""
    return stdout.split(b"\n", 1)[1].split(b"Listing `", 1)[0]


class Workspace(unittest.TestCase):
    """Each test in a folder of its own, with the example archive in it."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="pack-py-test-")
        self.addCleanup(shutil.rmtree, self.folder)
        for side in ("tool", "py"):
            os.mkdir(self.path(side))
        self.make_archive(self.path("games.92s"), EXAMPLES)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def make_archive(self, name, programs):
        made = run([PRGPACK, "-q"] + programs + ["-o" + name], self.folder)
        self.assertEqual(made.returncode, 0, made.stderr)

    def assert_no_traceback(self, result):
        self.assertNotIn(b"Traceback", result.stderr)
        self.assertNotIn(b"Exception ignored", result.stderr)


class SameAsPrgpack(Workspace):
    """pack.py and prgpack on the same files and options: the same archive,
    the same lines on standard output (prgpack's below its banner), the same
    warnings; pack.py's read-back check passes."""

    def test_the_archive_lines_and_warnings_are_prgpacks(self):
        with open(example("hello.92p"), "rb") as f:
            trailing = f.read() + b"bytes behind the checksum"
        with open(self.path("trailing.92p"), "wb") as f:
            f.write(trailing)
        samples = [os.path.join(ROOT, "tests", "data", "programs", name) for name in ("22_clock.92p", "23_notes.92p")]
        # (what, pack.py's arguments, prgpack's, the archive written (in each side's folder), the programs in it)
        cases = [
            ("bytes behind a program file's checksum", ["out.92s", "../trailing.92p", example("beep.92p")],
             ["../trailing.92p", example("beep.92p"), "-oout.92s"], "out.92s", 2),
            ("group files, a string left out, a name twice", ["out.92s", os.path.join(GROUPS, "mixed.92g"),
             os.path.join(GROUPS, "programs.92g"), example("counter.92p")],
             [os.path.join(GROUPS, "mixed.92g"), os.path.join(GROUPS, "programs.92g"), example("counter.92p"),
              "-oout.92s"], "out.92s", 6),
            ("an archive and programs, -u", ["out.92s", "../games.92s", example("hello.92p")] + samples + ["-u"],
             ["../games.92s", example("hello.92p")] + samples + ["-u", "-oout.92s"], "out.92s", 6),
            ("-r, with wildcards, and --replace --remove", ["out.92s", "../games.92s", "-rd*", "--remove", "?EEP",
             "--replace", os.path.join(GROUPS, "programs.92g")],
             ["../games.92s", "-rd*", "-r", "?EEP", "-u", os.path.join(GROUPS, "programs.92g"), "-oout.92s"],
             "out.92s", 5),
            ("the output is the input archive", ["games.92s", "games.92s", example("counter.92p"), "-u", "-rbeep"],
             ["games.92s", example("counter.92p"), "-u", "-rbeep", "-ogames.92s"], "games.92s", 3),
            ("-x and -n on a group", ["-x", "-n", "out.92s", os.path.join(GROUPS, "programs.92g")],
             ["-x", "-n", os.path.join(GROUPS, "programs.92g"), "-oout.92s"], "out.92s", 3),
        ]
        for what, py_arguments, tool_arguments, written, count in cases:
            with self.subTest(what):
                for side in ("tool", "py"):
                    shutil.copy(self.path("games.92s"), self.path(side, "games.92s"))
                tool = run([PRGPACK] + tool_arguments, self.path("tool"))
                self.assertEqual(tool.returncode, 0, tool.stderr)
                for how in (["--time", EPOCH], []):  # the stamp set, and SOURCE_DATE_EPOCH's
                    shutil.copy(self.path("games.92s"), self.path("py", "games.92s"))
                    py = pack_py(how + py_arguments, self.path("py"))
                    self.assertEqual(py.returncode, 0, py.stderr)
                    with open(self.path("tool", written), "rb") as f, open(self.path("py", written), "rb") as g:
                        self.assertEqual(f.read(), g.read())
                    self.assertEqual(tool_lines(py.stdout), below_banner(tool.stdout))
                    self.assertEqual(py.stderr, tool.stderr)
                    self.assertIn(b"All %d programs unpack as they were packed." % count, py.stdout)

    def test_names_that_are_not_utf8_show_as_prgpack_shows_them(self):
        program = os.path.join(os.fsencode(self.folder), b"caf\xe9.92p")
        shutil.copy(example("hello.92p"), program)
        archive = b"\xffgames.92s"
        tool = run([PRGPACK, program, b"-o" + archive], self.path("tool"))
        self.assertEqual(tool.returncode, 0, tool.stderr)
        py = pack_py(["--time", EPOCH, archive, program], self.path("py"))
        self.assertEqual(py.returncode, 0, py.stderr)
        shown = program.replace(b"\xe9", b"\\xE9")  # as prgpack shows them: escaped
        self.assertIn(b"Loading `" + shown + b"' ...", py.stdout)
        self.assertIn(b"Creating string variable `\\xFFgames.92s'...", py.stdout)
        self.assertEqual(tool_lines(py.stdout), below_banner(tool.stdout))
        with open(os.path.join(os.fsencode(self.path("tool")), archive), "rb") as f:
            with open(os.path.join(os.fsencode(self.path("py")), archive), "rb") as g:
                self.assertEqual(f.read(), g.read())


STUB = r"""
const char* prgpack_version(void) { return VERSION; }
#ifdef NUMBER
int prgpack_version_number(void) { return NUMBER; }
#endif
"""


class Refusals(Workspace):
    """Each refusal: its message on standard error, no traceback, the exit
    status, and no archive written (or the one there left as it was)."""

    def library_stand_in(self, version, number=None):
        """A shared library that says it is `version` and has the 1.1 calls'
        first one alone, and prgpack_version_number if `number` is given."""
        source = self.path("stub.c")
        with open(source, "w") as f:
            f.write(STUB)
        library = self.path("libstub-%s.so" % version)
        command = [CC, "-shared", "-fPIC", "-o", library, source, '-DVERSION="%s"' % version]
        if number is not None:
            command.append("-DNUMBER=%d" % number)
        subprocess.run(command, check=True)
        return library

    def test_refusals(self):
        os.mkdir(self.path("folder"))
        with open(self.path("notes.92p"), "wb") as f:
            f.write(b"a program file named by mistake")
        pack_module = load_pack_module()
        too_old = "is too old: pack.py needs libprgpack %s or later" % pack_module.NEEDED_VERSION
        # (what, pack.py's arguments, the library, exit status, message, refused before loading any file)
        cases = [
            ("no library there", ["out.92s", example("hello.92p")], self.path("nothere.so"), 1,
             r"ERROR: Can't load libprgpack: .*nothere\.so.*\n.*--library.*LD_LIBRARY_PATH", True),
            ("a file that is no library", ["out.92s", example("hello.92p")], example("hello.92p"), 1,
             r"ERROR: Can't load libprgpack: .*hello\.92p.*\n.*--library.*LD_LIBRARY_PATH", True),
            ("a 1.1 library", ["out.92s", example("hello.92p")], self.library_stand_in("1.1.0"), 1,
             r"ERROR: libprgpack 1\.1\.0 \(`.*libstub-1\.1\.0\.so'\) " + re.escape(too_old), True),
            ("a library older than the one needed", ["out.92s", example("hello.92p")],
             self.library_stand_in("1.2.9", pack_module.NEEDED_VERSION_NUMBER - 1), 1,
             r"ERROR: libprgpack 1\.2\.9 \(`.*'\) " + re.escape(too_old), True),
            ("an input that is not there", ["out.92s", example("hello.92p"), "nothere.92p"], None, 1,
             r"ERROR: Can't read `nothere\.92p': No such file or directory\n", False),
            ("a folder as input", ["out.92s", "folder"], None, 1, r"ERROR: Can't read `folder': Is a directory\n", True),
            ("the output's folder is not there", ["nothere/out.92s", example("hello.92p")], None, 1,
             r"ERROR: Can't create string variable `nothere/out\.92s': there is no folder `nothere'\n", True),
            ("an output that is not an archive", ["notes.92p", example("hello.92p")], None, 1,
             r"ERROR: Output file `notes\.92p' exists and is not a prgpack archive", True),
            ("an output that gives no variable name", [".92s", example("hello.92p")], None, 1,
             r"ERROR: Output file name `\.92s' gives no variable name", True),
            ("-r that matches nothing", ["out.92s", example("hello.92p"), "-rnothing"], None, 1,
             r"ERROR: No program matches `nothing'", False),
            ("--time past int64_t", ["--time", "18446744074629194445", "out.92s", example("hello.92p")], None, 2,
             r"argument --time: 18446744074629194445 is out of range \(-9223372036854775808 to 9223372036854775807\)",
             True),
            ("--time below int64_t", ["--time=-9223372036854775809", "out.92s", example("hello.92p")], None, 2,
             r"argument --time: -9223372036854775809 is out of range", True),
            ("--threads past int", ["--threads", "99999999999", "out.92s", example("hello.92p")], None, 2,
             r"argument --threads: 99999999999 is out of range \(-2147483648 to 2147483647\)", True),
            ("--threads just past int", ["--threads", "2147483648", "out.92s", example("hello.92p")], None, 2,
             r"argument --threads: 2147483648 is out of range", True),
        ]
        for what, arguments, library, status, message, before_loading in cases:
            with self.subTest(what):
                with open(self.path("notes.92p"), "rb") as f:
                    notes = f.read()
                result = pack_py(arguments, self.folder, library=library)
                self.assert_no_traceback(result)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertRegex(result.stderr.decode(errors="replace"), message)
                self.assertFalse(os.path.exists(self.path("out.92s")))
                with open(self.path("notes.92p"), "rb") as f:
                    self.assertEqual(f.read(), notes)
                self.assertNotIn(b"Compressing", result.stdout)
                if before_loading:
                    self.assertNotIn(b"Loading", result.stdout)


class ClosedOutput(Workspace):
    """A standard output closed while pack.py runs (pack.py ... | head) and
    Ctrl-C end it quietly: no traceback, no ignored exception of the
    progress callback, no archive, whichever write meets the closed pipe."""

    ARGUMENTS = ["-x", "--threads", "1", "out.92s"] + EXAMPLES + SAMPLES

    def start(self):
        # Ctrl-C as at a terminal, even when this test runs where SIGINT is
        # ignored (a background job): Python then raises no KeyboardInterrupt.
        return subprocess.Popen([sys.executable, PACK_PY, "--library", LIBRARY] + self.ARGUMENTS, cwd=self.folder,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))

    def assert_quiet_end(self, process, status):
        stderr = process.stderr.read()
        process.stderr.close()
        process.stdout.close()
        self.assertEqual(process.wait(timeout=120), status, stderr)
        self.assertEqual(stderr, b"")
        # No archive, and no temporary file left.
        self.assertEqual(sorted(os.listdir(self.folder)), ["games.92s", "py", "tool"])

    def test_output_closed_before_the_first_write(self):
        process = self.start()
        process.stdout.close()
        self.assert_quiet_end(process, 1)

    def test_output_closed_after_1700_bytes(self):
        process = self.start()
        process.stdout.read(1700)
        process.stdout.close()
        self.assert_quiet_end(process, 1)

    def test_ctrl_c_while_packing(self):
        process = self.start()
        seen = b""
        while b"Compressing" not in seen:
            seen += process.stdout.read1(4096)
        process.send_signal(signal.SIGINT)
        process.stdout.read()
        self.assert_quiet_end(process, 130)


def load_pack_module():
    found = importlib.util.spec_from_file_location("pack", PACK_PY)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class Declarations(unittest.TestCase):
    """pack.py declares every function of prgpack.h with the header's types,
    as the header asks of every binding."""

    def test_every_function_with_its_types(self):
        module = load_pack_module()
        types = {
            "void": None, "int": module.c_int, "size_t": module.c_size_t, "int64_t": module.c_int64,
            "const char*": module.c_char_p, "char*": module.c_char_p, "void*": module.c_void_p,
            "const uint8_t*": module.c_uint8_p, "uint8_t**": module.c_uint8_pp,
            "size_t*": module.c_size_t_p, "const size_t*": module.c_size_t_p,
            "prgpack_packer*": module.packer_p, "const prgpack_packer*": module.packer_p,
            "prgpack_archive*": module.archive_p, "const prgpack_archive*": module.archive_p,
            "prgpack_progress_fn": module.PROGRESS_FN,
        }
        with open(HEADER) as f:
            header = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
        declared = {}
        for result, name, parameters in re.findall(r"^PRGPACK_API\s+([^(]*?)\s*\b(prgpack_\w+)\s*\(([^)]*)\);",
                                                   header, re.M):
            parameter_types = [] if parameters.strip() == "void" else \
                [re.sub(r"\s*\w+$", "", " ".join(p.split())).replace(" *", "*") for p in parameters.split(",")]
            declared[name] = (types[result.replace(" *", "*")], [types[t] for t in parameter_types])
        self.assertIn("prgpack_packer_add_input", declared)
        self.assertEqual(sorted(module.PROTOTYPES), sorted(declared))
        for name, prototype in declared.items():
            with self.subTest(name):
                restype, argtypes = module.PROTOTYPES[name]
                self.assertIs(restype, prototype[0])
                self.assertEqual(argtypes, prototype[1])


def main():
    global LIBRARY, PRGPACK, CC, PACK_PY
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--prgpack", required=True)
    parser.add_argument("--cc", default="cc")
    parser.add_argument("--pack-py", default=os.path.join(ROOT, "examples", "python", "pack.py"))
    args, rest = parser.parse_known_args()
    LIBRARY, PRGPACK, CC, PACK_PY = (os.path.abspath(args.library), os.path.abspath(args.prgpack), args.cc,
                                     os.path.abspath(args.pack_py))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
