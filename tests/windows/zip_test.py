#!/usr/bin/env python3
"""The Windows zip as a download: made by cpack from this build twice (other
time zones, other umasks, another moment), it is the same bytes; its
entries are dated by the source's date (SOURCE_DATE_EPOCH when set); it
holds the programs exactly as built, LICENSE.txt with CR LF line ends,
NEWS.md, docs/format.md, docs/windows.md and the sample programs of examples/, and no link
of its documents leads to a file it lacks; and, unpacked, the README's
first example runs in it under Wine and gives an archive prgunpack tests.

    zip_test.py BUILD_DIR SOURCE_DIR SOURCE_DATE WINE_RUN CPACK
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import zipfile

BUILD, SOURCE, SOURCE_DATE, WINE_RUN, CPACK = sys.argv[1:6]
EPOCH = 920642829  # Fri Mar  5 14:07:09 1999 UTC
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def make_zip(folder, environment):
    """cpack's zip of this build, made in `folder` with `environment` added."""
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    env.update(environment)
    umask = int(env.pop("UMASK", "022"), 8)
    subprocess.run([CPACK, "-G", "ZIP", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", folder],
                   check=True, env=env, stdout=subprocess.DEVNULL, preexec_fn=lambda: os.umask(umask))
    [name] = [n for n in os.listdir(folder) if n.endswith(".zip")]
    return os.path.join(folder, name)


def dos_moment(seconds):
    """What a zip entry keeps of a moment: UTC, to two seconds."""
    moment = time.gmtime(seconds)
    return moment[:5] + (moment.tm_sec - moment.tm_sec % 2,)


def links(text):
    """The relative targets of a Markdown text's links and pictures."""
    for target in re.findall(r"!?\[[^\]\n]*\]\(([^)\n]*)\)", text):
        if target and not target.startswith("#") and not re.match(r"[a-z]+:", target):
            yield target.split("#")[0]


with tempfile.TemporaryDirectory() as work:
    first = make_zip(os.path.join(work, "first"), {"TZ": "UTC", "UMASK": "022"})
    time.sleep(2.1)  # another moment for every file cpack stages
    second = make_zip(os.path.join(work, "second"), {"TZ": "Pacific/Kiritimati", "UMASK": "077"})
    with open(first, "rb") as a, open(second, "rb") as b:
        check(a.read() == b.read(), "two zips of the same build differ")
    fixed = make_zip(os.path.join(work, "fixed"), {"SOURCE_DATE_EPOCH": str(EPOCH)})

    top = os.path.basename(first)[: -len(".zip")]
    with zipfile.ZipFile(first) as archive:
        names = archive.namelist()
        check(names == sorted(names), "the entries are not in the order of their names")
        examples = sorted(n for n in os.listdir(os.path.join(SOURCE, "examples")) if n.endswith(".92p"))
        expected = ["docs/", "docs/format.md", "docs/windows.md", "examples/", "LICENSE.txt", "NEWS.md", "README.md",
                    "prgpack.exe", "prgunpack.exe"] + ["examples/" + e for e in examples]
        check(sorted(names) == sorted(top + "/" + e for e in expected), "the entries are %s" % names)
        for info in archive.infolist():
            check(info.date_time == dos_moment(int(SOURCE_DATE)), "%s is dated %s" % (info.filename, info.date_time))
            check(info.extra == b"", "%s has extra fields" % info.filename)
        for program in ("prgpack.exe", "prgunpack.exe"):
            with open(os.path.join(BUILD, program), "rb") as built:
                check(archive.read(top + "/" + program) == built.read(), "%s is not the program built" % program)
        licence = archive.read(top + "/LICENSE.txt")
        with open(os.path.join(SOURCE, "LICENSE"), "rb") as source:
            check(licence == source.read().replace(b"\n", b"\r\n"), "LICENSE.txt is not the licence with CR LF")
        check(archive.read(top + "/NEWS.md").startswith(b"# News\n"), "NEWS.md is not the news")
        for document in ("README.md", "NEWS.md", "docs/format.md", "docs/windows.md"):
            folder = os.path.dirname(document)
            for target in links(archive.read(top + "/" + document).decode("utf-8")):
                path = os.path.normpath(os.path.join(folder, target)).replace(os.sep, "/")
                check(top + "/" + path in names or top + "/" + path + "/" in names,
                      "%s links to %s, which the zip lacks" % (document, target))
        archive.extractall(os.path.join(work, "unpacked"))
    with zipfile.ZipFile(fixed) as archive:
        for info in archive.infolist():
            check(info.date_time == dos_moment(EPOCH), "with SOURCE_DATE_EPOCH, %s is dated %s" % (
                info.filename, info.date_time))

    # The README's first example, in the unpacked folder, under Wine.
    folder = os.path.join(work, "unpacked", top)
    readme = open(os.path.join(folder, "README.md"), encoding="utf-8").read()
    example = "prgpack examples/*.92p -oexamples.92s"
    check(("    " + example) in readme, "the README's example is no longer \"%s\"" % example)
    env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wine"), WINEDEBUG="-all")
    run = subprocess.run(["sh", WINE_RUN, "prgpack.exe"] + example.split()[1:], cwd=folder, env=env,
                         stdin=subprocess.DEVNULL, capture_output=True)
    check(run.returncode == 0, "the example failed: %r" % run.stderr)
    loaded = re.findall(rb"Loading `([^']*)'", run.stdout)
    check(loaded == [("examples/" + e).encode() for e in examples], "the example loaded %s" % loaded)
    test = subprocess.run(["sh", WINE_RUN, "prgunpack.exe", "examples.92s", "-t"], cwd=folder, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True)
    check(test.returncode == 0, "prgunpack -t of the example's archive failed: %r" % test.stderr)

if failures:
    sys.exit("%d failures" % len(failures))
print("the zip is reproducible, dated by the source, complete, and its first example runs")
