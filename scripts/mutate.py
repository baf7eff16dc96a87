#!/usr/bin/env python3
"""Our own mutation check: plants each fault of the tables in
tests/mutations/*.faults, one at a time, in a scratch copy of the
sources, rebuilds what the table names and runs its native tests. A
fault is caught when a test program fails (a test fails, it crashes or
it runs out of time); one that leaves every test green survived.

Before anything is built, every row is checked against the sources: a
row whose find text is not there exactly once no longer applies (STALE).
A row that applies but whose planted fault does not compile is BROKEN.
Exits non-zero when a fault survives, when a row is stale or broken, when
a table is malformed, or when the tests fail before any fault is planted.

  bash scripts/mutate.sh                      every table
  bash scripts/mutate.sh description_compiler one table (the file's name)
  bash scripts/mutate.sh -k cache             only faults whose name holds "cache"
  bash scripts/mutate.sh --check              check that every row applies; build nothing
  bash scripts/mutate.sh -q                   print only what was not caught, and the summary

The faults run two at a time (MUTATE_WORKERS), each worker with a
scratch copy and build tree of its own in build/mutate/wN/, kept from
run to run: only what a fault touches is compiled again. The workers
share one compiler cache, so the second tree builds from the first.

A table file (tests/mutations/NAME.faults), line by line:

  # comment                      anywhere (a whole line)
  test: PROGRAM [GTEST_FILTER]   the table's test programs, one line each,
                                 built as targets and run with the filter;
                                 before the first fault
  fault: NAME                    starts a row; names are unique in a table
  in: FILE                       the source file to change, from the top of
                                 the repository; holds until the next in:
  find: TEXT                     exact text to find: everything after
                                 "find: "; more find: lines right after it
                                 continue the text on new lines
  put: TEXT                      what replaces it (put: alone: nothing);
                                 more put: lines continue it likewise
  test: PROGRAM [GTEST_FILTER]   inside a row: run these instead of the
                                 table's tests for this fault
  out: REASON                    the fault is not run: it changes nothing a
                                 test can observe, and REASON says why (its
                                 text must still be found)

A row may hold several find:/put: pairs (each its own in: or the one
before); they are applied in order, and each find text must occur exactly
once in its file at that moment. To swap two calls, find both lines
(two find: lines) and put them back the other way round.

Adding a row: plant the fault by hand once to see it is the one meant,
copy the line(s) into find:, write the faulty version into put:, give it
a name that says what the fault is, and run
  bash scripts/mutate.sh -k 'part of its name'
A new library gets a table file of its own with its test: lines.
"""
# scripts/mutate.sh is the entry point; it runs this file. Python reads
# this whole file before it runs, the tables are read once and the
# sources copied into the scratch trees once, at the start: editing the
# sources, the tables or this file while a run goes on does not disturb it.
#
# The run, in the order main() takes it:
#   1. read every table and check every row against the sources (STALE);
#   2. give each worker its scratch copy and build tree;
#   3. build every table's programs, one build per tree, and run each
#      table's tests with no fault planted, in every tree;
#   4. for each table, the workers take its faults one at a time: plant,
#      build, test, put the files back, and record the verdict;
#   5. the summary.

from __future__ import annotations

import concurrent.futures
import filecmp
import glob
import os
import re
import shutil
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field

TOP = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SCRATCH = os.path.join(TOP, "build", "mutate")
# Messages carry the name the other scripts and the docs call it by.
ME = "mutate.sh"

# A gtest line that names a failing test: "[  FAILED  ] Suite.Test (3 ms)".
FAILED_MARK = "[  FAILED  ]"


# --- records -------------------------------------------------------------------

@dataclass
class Edit:
    """One find:/put: pair of a row: in `file`, `find` becomes `put`."""
    file: str
    find: str
    put: str


@dataclass
class Fault:
    """One row of a table."""
    name: str
    line: int                                        # the line of its fault: in the table
    out: str = ""                                    # why it is left out; empty: it is run
    tests: list[str] = field(default_factory=list)   # its own test: lines; empty: the table's
    edits: list[Edit] = field(default_factory=list)  # its find:/put: pairs, in order


@dataclass
class Table:
    path: str            # tests/mutations/NAME.faults
    name: str            # NAME
    tests: list[str] = field(default_factory=list)     # its test: lines (before the first fault)
    faults: list[Fault] = field(default_factory=list)
    malformed: bool = False                            # a line of it is malformed (told on stderr)


@dataclass
class Options:
    tables: list[str]    # the table files to run
    name_filter: str     # run only faults whose name holds this; empty: all
    check_only: bool
    quiet: bool
    workers: int
    jobs: str            # ninja's -j for each build
    run_timeout: str     # seconds a test program may take


@dataclass
class Worker:
    """Worker K works in build/mutate/wK."""
    root: str
    src: str             # its scratch copy of the sources
    build: str           # its build tree
    pristine: str        # the files of the fault being run, as they were before it was planted
    log: str             # the output of its last build and tests
    env: dict[str, str]  # the environment of its builds and tests


@dataclass
class Verdicts:
    """What the workers found, kept in the order they found it."""
    times_file: str      # "SECONDS<TAB>TABLE: FAULT" per fault, for scripts/test.sh
    verdicts_file: str   # "VERDICT<TAB>TABLE: FAULT" per fault
    found: list[tuple[str, str]] = field(default_factory=list)  # (verdict, "TABLE: FAULT")
    lock: threading.Lock = field(default_factory=threading.Lock)


# --- small helpers -------------------------------------------------------------

output_lock = threading.Lock()


def say(line):
    """Prints one line whole, though workers print at the same time."""
    with output_lock:
        print(line, flush=True)


def tell(line):
    print(line, file=sys.stderr, flush=True)


def read_text(path):
    """The file's text exactly as it is (line ends kept); None when it is not a file."""
    if not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        return f.read()


def write_text(path, text):
    with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
        f.write(text)


def lines_of(text):
    """The text's lines, split at "\\n" alone; a last line needs no "\\n"."""
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()
    return lines


def empty_file(path):
    open(path, "w").close()


def copy_file(source, target):
    """A copy with a new time, so that ninja compiles it again."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy(source, target)


# --- the command line ----------------------------------------------------------

def usage_error(message):
    tell(f"{ME}: {message}")
    sys.exit(2)


def read_command_line(args):
    only_tables = []
    name_filter = ""
    check_only = quiet = False
    i = 0
    while i < len(args):
        arg = args[i]
        if arg == "-k":
            if i + 1 >= len(args):
                usage_error("-k needs a part of a fault's name")
            name_filter = args[i + 1]
            i += 1
        elif arg == "--check":
            check_only = True
        elif arg == "-q":
            quiet = True
        elif arg in ("-h", "--help"):
            print(__doc__, end="")
            sys.exit(0)
        elif arg.startswith("-"):
            usage_error(f"unknown option {arg}")
        else:
            only_tables.append(arg)
        i += 1

    workers = os.environ.get("MUTATE_WORKERS") or "2"
    if not re.fullmatch(r"[1-9][0-9]*", workers):
        usage_error(f"MUTATE_WORKERS is a number of workers, not '{workers}'")

    if only_tables:
        tables = [f"tests/mutations/{name}.faults" for name in only_tables]
    else:
        # With no table there, the pattern itself stands: "no table" says so.
        tables = sorted(glob.glob("tests/mutations/*.faults")) or ["tests/mutations/*.faults"]
    return Options(tables=tables, name_filter=name_filter, check_only=check_only, quiet=quiet,
                   workers=int(workers), jobs=os.environ.get("MUTATE_JOBS") or "2",
                   run_timeout=os.environ.get("MUTATE_TIMEOUT") or "120")


# --- reading a table -----------------------------------------------------------

@dataclass
class PairBeingRead:
    """A find:/put: pair whose lines are still being read."""
    file: str
    find_lines: list[str]
    put_lines: list[str] | None = None   # None until its first put: line


def malformed(table, message):
    tell(message)
    table.malformed = True


def end_pair(table, fault, pair, where):
    """Puts the pair being read (if any) into its row."""
    if pair is None:
        return
    if pair.put_lines is None:
        malformed(table, f"{where}: find: without put:")
        return
    fault.edits.append(Edit(pair.file, "\n".join(pair.find_lines), "\n".join(pair.put_lines)))


def end_row(table, fault, pair, where):
    """Ends the row being read (if any): its last pair, and a row needs one."""
    if fault is None:
        return
    end_pair(table, fault, pair, where)
    if not fault.edits:
        malformed(table, f"{table.path}: fault '{fault.name}' has no find:/put:")


def read_table(path):
    """The table in the file; its malformed lines are told on stderr."""
    table = Table(path=path, name=os.path.basename(path).removesuffix(".faults"))
    seen = set()      # the rows' names so far
    current_in = ""   # the file of the last in: line
    fault = None      # the row being read
    pair = None       # the find:/put: pair being read
    lineno = 0
    for lineno, line in enumerate(lines_of(read_text(path)), start=1):
        if re.match(r"\s*(#|$)", line):
            continue
        key, colon, value = line.partition(":")
        if not colon:
            value = line
        value = value.removeprefix(" ")
        where = f"{path}:{lineno}"
        if key == "fault":
            end_row(table, fault, pair, where)
            pair = None
            if not value:
                malformed(table, f"{where}: fault: without a name")
            elif value in seen:
                malformed(table, f"{where}: fault '{value}' is named twice")
            seen.add(value)
            fault = Fault(name=value, line=lineno)
            table.faults.append(fault)
        elif key == "in":
            end_pair(table, fault, pair, where)
            pair = None
            current_in = value
        elif key == "find":
            if fault is None or not current_in:
                malformed(table, f"{where}: find: outside a fault or before in:")
            elif pair is not None and pair.put_lines is None:
                pair.find_lines.append(value)
            else:
                end_pair(table, fault, pair, where)
                pair = PairBeingRead(file=current_in, find_lines=[value])
        elif key == "put":
            if pair is None:
                malformed(table, f"{where}: put: without find:")
            elif pair.put_lines is None:
                pair.put_lines = [value]
            else:
                pair.put_lines.append(value)
        elif key == "test":
            if fault is not None:
                fault.tests.append(value)
            else:
                table.tests.append(value)
        elif key == "out":
            if fault is None:
                malformed(table, f"{where}: out: outside a fault")
            else:
                fault.out = value
        else:
            malformed(table, f"{where}: not a row of the table: {line}")
    end_row(table, fault, pair, f"{path}:{lineno}")
    if not table.tests:
        malformed(table, f"{path}: no test: line")
    return table


# --- planting a fault ----------------------------------------------------------

def apply_edits(fault, text_of):
    """The texts of the files the fault changes, its pairs applied in order,
    as ({file: text}, ""); or (None, why) when a pair no longer applies: its
    file is missing or its find text is not there exactly once at that
    moment. text_of(file) gives a file's text before the fault, or None."""
    texts = {}
    for edit in fault.edits:
        if edit.file not in texts:
            text = text_of(edit.file)
            if text is None:
                return None, f"no file {edit.file}"
            texts[edit.file] = text
        count = texts[edit.file].count(edit.find)
        if count != 1:
            return None, f"found {count} times in {edit.file}: {edit.find.split(chr(10))[0]}"
        # str.replace takes the put text literally.
        texts[edit.file] = texts[edit.file].replace(edit.find, edit.put, 1)
    return texts, ""


def plant_fault(fault, worker):
    texts, why = apply_edits(fault, lambda file: read_text(os.path.join(worker.src, file)))
    if texts is None:
        # It applied to the repository at the check; told in the log if not here.
        with open(worker.log, "a") as log:
            print(why, file=log)
        return
    for file, text in texts.items():
        write_text(os.path.join(worker.src, file), text)


# The scratch copies of a fault's files are kept before it is planted and
# put back after it: the repository's sources may change meanwhile.
def save_files(fault, worker):
    shutil.rmtree(worker.pristine, ignore_errors=True)
    for edit in fault.edits:
        source = os.path.join(worker.src, edit.file)
        saved = os.path.join(worker.pristine, edit.file)
        if os.path.isfile(source) and not os.path.exists(saved):
            copy_file(source, saved)


def restore_files(fault, worker):
    for edit in fault.edits:
        saved = os.path.join(worker.pristine, edit.file)
        if os.path.isfile(saved):
            copy_file(saved, os.path.join(worker.src, edit.file))


# --- the scratch copies --------------------------------------------------------

def make_worker(number, env):
    root = os.path.join(SCRATCH, f"w{number}")
    # Paths under the worker's folder reach the cache relative to it, so
    # every worker's compile of a file is the same compile.
    return Worker(root=root, src=os.path.join(root, "src"), build=os.path.join(root, "build"),
                  pristine=os.path.join(root, "pristine"), log=os.path.join(root, "last-run.log"),
                  env=dict(env, CCACHE_BASEDIR=root))


def sync_scratch(worker):
    """Copies the repository's files into the worker's scratch copy,
    touching only those that differ, so the build tree's objects stay valid."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            stdout=subprocess.PIPE)
    if listed.returncode != 0:
        tell(f"{ME}: git ls-files failed in {TOP}")
        sys.exit(1)
    for name in listed.stdout.split(b"\0"):
        path = os.fsdecode(name)
        if not path or not os.path.isfile(path):
            continue
        copy = os.path.join(worker.src, path)
        if os.path.isfile(copy) and filecmp.cmp(path, copy, shallow=False):
            continue
        copy_file(path, copy)


def prepare_tree(worker, configuration):
    """The worker's scratch copy brought up to date, and its build tree
    configured; a tree configured otherwise is made anew."""
    os.makedirs(worker.root, exist_ok=True)
    empty_file(worker.log)
    sync_scratch(worker)
    marker = os.path.join(worker.build, "mutate-configuration")
    configured = read_text(marker)
    if (os.path.isfile(os.path.join(worker.build, "build.ninja")) and configured is not None
            and configured.rstrip("\n") == " ".join(configuration)):
        return
    shutil.rmtree(worker.build, ignore_errors=True)
    if run_logged(["cmake", "-S", worker.src, "-B", worker.build, *configuration], worker) != 0:
        tell(f"{ME}: configure failed, see {worker.log}")
        sys.exit(1)
    write_text(marker, " ".join(configuration) + "\n")


# --- building and testing ------------------------------------------------------
# A test line is "PROGRAM [GTEST_FILTER]"; PROGRAM is also its build target.

def run_logged(command, worker, cwd=None, extra_env=None):
    """Runs the command with its output added to the worker's log; its exit
    status (128 + N when it died of signal N)."""
    env = dict(worker.env, **(extra_env or {}))
    with open(worker.log, "ab") as log:
        try:
            status = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT,
                                    cwd=cwd, env=env).returncode
        except OSError as error:
            log.write(f"{ME}: cannot run {command[0]}: {error}\n".encode())
            return 127
        if status < 0:
            log.write(f"{ME}: {command[0]} died of signal {-status}\n".encode())
            status = 128 - status
    return status


def build_targets(worker, tests, options):
    """True when the tests' programs built."""
    targets = [line.partition(" ")[0] for line in tests]
    command = ["cmake", "--build", worker.build, "-j", options.jobs, "--target", *targets]
    return run_logged(command, worker) == 0


def first_failed_test(log_path):
    """The first failing test the log names, as "Suite.Test"; "" if none."""
    for line in lines_of(read_text(log_path) or ""):
        if line.startswith(FAILED_MARK):
            return re.sub(r" \([0-9]* ms\)$", "", line.removeprefix(FAILED_MARK + " "))
    return ""


def test_failure(worker, tests, options, readonly_folder):
    """Runs each test program with its filter in the tests' work folder;
    None when all pass, else what failed."""
    for line in tests:
        program, _, test_filter = line.partition(" ")
        command = ["timeout", options.run_timeout, os.path.join(worker.build, "bin", program),
                   "--gtest_brief=1", "--gtest_fail_fast"]
        if test_filter:
            command.append(f"--gtest_filter={test_filter}")
        status = run_logged(command, worker, cwd=os.path.join(worker.build, "tests", "work"),
                            extra_env={"QTR_READONLY_FOLDER": readonly_folder})
        if status == 0:
            continue
        if status == 124:
            return f"{program} ran out of time"
        if status > 128:
            return f"{program} died of signal {status - 128}"
        return first_failed_test(worker.log) or f"{program} failed"
    return None


def in_parallel(work, workers):
    """work(worker) in every worker at once; their results, in the workers' order."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(workers)) as pool:
        return list(pool.map(work, workers))


def failure_excerpt(log_text):
    """A failing test's lines (up to three, each with the five lines before
    it, as `grep -B 5 -m 3` shows them); else the log's last 30 lines, where
    a build stops."""
    lines = lines_of(log_text)
    hits = [i for i, line in enumerate(lines) if line.startswith(FAILED_MARK)][:3]
    if not hits:
        return lines[-30:]
    shown, last = [], -1
    for hit in hits:
        first = max(hit - 5, last + 1)
        if shown and first > last + 1:
            shown.append("--")
        shown.extend(lines[first:hit + 1])
        last = hit
    return shown


def base_failed(what, log_path, failure=None):
    """With no fault planted, the tests do not build or do not pass:
    nothing the run finds would mean anything. failure: what failed, when
    a test did (a time-out leaves nothing in the log)."""
    tell(f"{ME}: with no fault planted, the tests of {what} do not build or do not pass; see {log_path}")
    if failure is not None:
        tell(failure)
    for line in failure_excerpt(read_text(log_path) or ""):
        tell(line)
    sys.exit(1)


# --- the run -------------------------------------------------------------------

def check_rows(options):
    """Reads every table and checks every row against the repository's
    sources as they are, whatever is run; each file is read once. Returns
    the tables, or exits: 2 for a missing table, 1 for stale rows or a
    malformed table."""
    tables = []
    stale = []   # "TABLE: FAULT (line N): why" of each row that no longer applies
    source_texts = {}

    def source_text(file):
        if file not in source_texts:
            source_texts[file] = read_text(file)
        return source_texts[file]

    for path in options.tables:
        if not os.path.isfile(path):
            tell(f"no table {path}")
            sys.exit(2)
        table = read_table(path)
        for fault in table.faults:
            texts, why = apply_edits(fault, source_text)
            if texts is None:
                stale.append(f"{table.name}: {fault.name} (line {fault.line}): {why}")
        tables.append(table)
    if stale:
        for row in stale:
            say(f"STALE  {row}")
        tell(f"{ME}: {len(stale)} row(s) no longer apply to the sources; mend them first")
        sys.exit(1)
    if any(table.malformed for table in tables):
        sys.exit(1)
    return tables


def run_fault(worker, table, index, fault, options, readonly_folder, verdicts):
    """Plants the fault in the worker's copy, builds and tests it, puts the
    files back; records the verdict and prints it unless it is an expected one."""
    started = time.monotonic()
    tests = fault.tests or table.tests
    empty_file(worker.log)
    save_files(fault, worker)
    plant_fault(fault, worker)
    if not build_targets(worker, tests, options):
        verdict, how = "BROKEN", "does not build: mend the row"
        shutil.copyfile(worker.log, os.path.join(SCRATCH, f"broken-{table.name}-{index}.log"))
    else:
        failure = test_failure(worker, tests, options, readonly_folder)
        if failure is not None:
            verdict, how = "caught", failure
        else:
            verdict, how = "SURVIVED", "every test passes"
            shutil.copyfile(worker.log, os.path.join(SCRATCH, f"survived-{table.name}-{index}.log"))
    restore_files(fault, worker)
    seconds = round(time.monotonic() - started)
    what = f"{table.name}: {fault.name}"
    with verdicts.lock:
        with open(verdicts.times_file, "a") as f:
            f.write(f"{seconds}\t{what}\n")
        with open(verdicts.verdicts_file, "a") as f:
            f.write(f"{verdict}\t{what}\n")
        verdicts.found.append((verdict, what))
    if not (options.quiet and verdict == "caught"):
        say(f"{verdict:<9} {fault.name}  [{seconds}s: {how}]")


def work_queue(worker, table, queue, claims, options, readonly_folder, verdicts):
    """The worker takes the faults of the queue one after another, each that
    no other worker took yet: a claim is a folder, and making it succeeds
    for one worker alone."""
    for n, (index, fault) in enumerate(queue):
        try:
            os.mkdir(os.path.join(claims, str(n)))
        except OSError:
            continue
        run_fault(worker, table, index, fault, options, readonly_folder, verdicts)


def run_tables(tables, workers, options, readonly_folder, verdicts):
    """Builds and proves the trees, then runs every table's faults; returns
    how many faults were left out."""
    # Every table's programs in one build per tree: ninja keeps both cores
    # busy across them, where a build per table would wait on each link.
    # The trees are built one after the other: the second takes what the
    # first compiled from the cache.
    every_test = [line for table in tables for line in table.tests]
    for worker in workers:
        empty_file(worker.log)
        if not build_targets(worker, every_test, options):
            base_failed("every table", worker.log)

    # A fault counts as caught only if the tests pass without it, in every
    # worker's tree. Every table's tests run so before the first fault is
    # planted, the workers side by side, so the trees are still as built:
    # nothing needs building again. A test line is run once.
    proven = set()
    for table in tables:
        unproven = [line for line in table.tests if line not in proven]
        if not unproven:
            continue

        def base_run(worker):
            empty_file(worker.log)
            return test_failure(worker, unproven, options, readonly_folder)

        for worker, failure in zip(workers, in_parallel(base_run, workers)):
            if failure is not None:
                base_failed(table.name, worker.log, failure)
        proven.update(unproven)

    left_out = 0
    claims = os.path.join(SCRATCH, "claims")
    for table in tables:
        say(f"== {table.name}: {len(table.faults)} faults ({table.path})")
        queue = []   # (index in the table, fault) of each fault to run
        for index, fault in enumerate(table.faults):
            if options.name_filter not in fault.name:
                continue
            if fault.out:
                left_out += 1
                if not options.quiet:
                    say(f"{'left out':<9} {fault.name}  ({fault.out})")
                continue
            queue.append((index, fault))
        shutil.rmtree(claims, ignore_errors=True)
        os.makedirs(claims)
        in_parallel(lambda worker: work_queue(worker, table, queue, claims, options,
                                              readonly_folder, verdicts), workers)
    shutil.rmtree(claims, ignore_errors=True)
    return left_out


def main(args):
    # A source's bytes are printed as they are, like the find texts of STALE.
    sys.stdout.reconfigure(errors="surrogateescape")
    os.chdir(TOP)
    options = read_command_line(args)
    tables = check_rows(options)
    if options.check_only:
        say(f"every row of {' '.join(options.tables)} applies")
        return 0

    # Then each fault, planted in a worker's scratch copy.
    os.makedirs(SCRATCH, exist_ok=True)
    env = dict(os.environ)
    # A fault's file is compiled twice: planted, and again as it was when the
    # next fault is built. A compiler cache shared by the workers makes the
    # second time a copy, and the second worker's first build too.
    compiler_cache = []
    if shutil.which("ccache"):
        env.update(CCACHE_DIR=os.path.join(SCRATCH, "ccache"), CCACHE_MAXSIZE="2G")
        compiler_cache = ["-DCMAKE_C_COMPILER_LAUNCHER=ccache", "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"]
    # Clang without optimisation or debug information: a fault's file
    # compiles in about half the time GCC takes at -O1, and the tests still
    # run quickly.
    configuration = ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=None", "-DCMAKE_C_COMPILER=clang",
                     "-DCMAKE_CXX_COMPILER=clang++", "-DCMAKE_CXX_FLAGS=-O0", "-DCMAKE_C_FLAGS=-O0",
                     *compiler_cache]
    workers = [make_worker(number, env) for number in range(options.workers)]
    for worker in workers:
        prepare_tree(worker, configuration)

    verdicts = Verdicts(times_file=os.path.join(SCRATCH, "fault-times.tsv"),
                        verdicts_file=os.path.join(SCRATCH, "verdicts.tsv"))
    empty_file(verdicts.times_file)
    empty_file(verdicts.verdicts_file)
    # A test needs a folder in which no file can be created.
    readonly_folder = os.path.join(SCRATCH, "readonly-folder")
    fixture = os.path.join(TOP, "tests", "fixtures", "readonly-folder.sh")
    subprocess.run(["bash", fixture, "setup", readonly_folder])
    try:
        started = time.monotonic()
        left_out = run_tables(tables, workers, options, readonly_folder, verdicts)
        took = round(time.monotonic() - started)
    finally:
        subprocess.run(["bash", fixture, "cleanup", readonly_folder])

    caught = sum(1 for verdict, _ in verdicts.found if verdict == "caught")
    survived = [what for verdict, what in verdicts.found if verdict == "SURVIVED"]
    broken = [what for verdict, what in verdicts.found if verdict == "BROKEN"]
    say(f"mutation check: {caught} caught, {len(survived)} survived, {len(broken)} broken, "
        f"{left_out} left out ({took}s)")
    if survived or broken:
        for what in survived:
            say(f"survived: {what}")
        for what in broken:
            say(f"does not build: {what}")
        tell("logs: build/mutate/")
        return 1
    say("every fault caught")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
