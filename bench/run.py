#!/usr/bin/env python3
"""Side by side: VARNO_M's shipped program against Python 3 and SQLite.

Builds the tables once in a temporary folder (removed at the end), runs each
workload on VARNO_M's release binary as a user would (a program file, the real
platform layer, the process's own start-up and the work without the workload
both measured and the difference taken), times the references in this very
process around the work alone (time.perf_counter: no interpreter start-up, no
shell), checks that both sides found the same count, sum or keys, and prints
the ratio reference / VARNO_M (above 1: VARNO_M is faster).

    python3 bench/run.py [--binary build/rel/varno_m] [--sizes 100000,1000000,4000000]
                         [--only loop,count,...] [--repeat 3]
"""
import argparse
import os
import random
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

FIELDS = [("NAME", "C", 10, 0), ("AGE", "N", 3, 0), ("SALARY", "N", 8, 2)]
RECORD = 1 + sum(f[2] for f in FIELDS)


def people(n, seed=7):
    """The rows of a table of n people: (name, age, salary in cents)."""
    rnd = random.Random(seed)
    for i in range(n):
        yield ("N%09d" % rnd.randrange(10**9), rnd.randrange(18, 90), rnd.randrange(10**7))


def write_dbf(path, rows, n):
    """A DBF file of the rows, written byte by byte from the table format."""
    header = 32 + 32 * len(FIELDS) + 1
    with open(path, "wb") as f:
        f.write(struct.pack("<BBBBIHH20x", 3, 126, 12, 27, n, header, RECORD))
        for name, kind, length, decimals in FIELDS:
            f.write(struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), length, decimals))
        f.write(b"\r")
        chunk = bytearray()
        for name, age, cents in rows:
            chunk += b" " + name.encode() + b"%3d" % age + b"%8.2f" % (cents / 100)
            if len(chunk) >= 1 << 20:
                f.write(chunk)
                chunk.clear()
        f.write(chunk)
        f.write(b"\x1a")


class Varno:
    """Runs programs with the binary in the data folder."""

    def __init__(self, binary, folder, repeat):
        self.binary, self.folder, self.repeat = binary, folder, repeat

    def run(self, lines):
        path = os.path.join(self.folder, "BENCH.PRG")
        with open(path, "wb") as f:
            f.write(("\r\n".join(["SET TALK OFF"] + lines + ["QUIT"]) + "\r\n").encode("cp866"))
        env = dict(os.environ, TERM="dumb")
        start = time.perf_counter()
        out = subprocess.run([self.binary, "BENCH"], cwd=self.folder, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, check=True)
        took = time.perf_counter() - start
        return took, out.stdout.decode("utf-8", "replace")

    def timed(self, setup, work, results, before=lambda: None):
        """Seconds of `work` after `setup` (the fastest of the repeated whole
        processes less the fastest of the same without the work), and the
        values the program printed behind "=" for each name in results.
        `before` runs ahead of every process (fresh files for it)."""
        prints = ['? "%s=", %s' % (r, r) for r in results]
        best_full = best_bare = None
        text = ""
        for _ in range(self.repeat):
            before()
            full, text = self.run(setup + work + prints)
            before()
            bare, _ = self.run(setup + prints)
            best_full = full if best_full is None else min(best_full, full)
            best_bare = bare if best_bare is None else min(best_bare, bare)
        # The least disturbed run of each, one less the other.
        return max(best_full - best_bare, 1e-9), parse(text, results)


def parse(text, names):
    values = {}
    for line in text.splitlines():
        for name in names:
            key = name + "="
            if line.strip().startswith(key):
                values[name] = line.strip()[len(key):].strip()
    return values


def best_of(repeat, fn):
    best, value = None, None
    for _ in range(repeat):
        start = time.perf_counter()
        value = fn()
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best, value


class Report:
    def __init__(self):
        self.rows = []

    def add(self, workload, varno, reference, ref_name, same, note=""):
        ratio = reference / varno
        self.rows.append((workload, varno, reference, ref_name, ratio, same, note))
        flag = "" if same else "  RESULTS DIFFER"
        print("%-44s %10.4f s  %-22s %10.4f s  %6.2fx%s %s" % (workload, varno, ref_name, reference, ratio, flag, note),
              flush=True)


def number(text):
    return float(text) if text not in (None, "") else None


def bench_loop(v, repeat, report):
    n = 10_000_000

    def python_loop():
        g = {}
        start = time.perf_counter()
        exec("n = 0\nwhile n < %d:\n    n = n + 1\n" % n, g)
        took = time.perf_counter() - start
        return took, g["n"]

    ref = min(python_loop() for _ in range(repeat))
    took, got = v.timed(["n = 0"], ["DO WHILE n < %d" % n, "  n = n + 1", "ENDDO"], ["n"])
    report.add("DO WHILE n < %d / n = n + 1" % n, took, ref[0], "python3 while", number(got.get("n")) == ref[1],
               "%.1f ns a pass" % (took / n * 1e9))


def bench_mixed(v, repeat, report, table):
    n = 300_000
    rows = list(people(1000))

    def python_mixed():
        g = {"rows": [{"NAME": r[0], "AGE": r[1]} for r in rows]}
        code = (
            "def twice(x):\n    return x * 2\n"
            "arr = [k * 3 for k in range(1, 11)]\n"
            "s = ''\nn = 0\nt = 0\nrow = rows[0]\n"
            "while n < %d:\n"
            "    n = n + 1\n"
            "    s = '' if len(s) > 50 else s + 'x'\n"
            "    t = t + twice(n) + arr[n %% 10] + row['AGE']\n" % n)
        start = time.perf_counter()
        exec(code, g)
        return time.perf_counter() - start, (g["t"], len(g["s"]))

    ref = min(python_mixed() for _ in range(repeat))
    setup = ["USE %s" % table, "GO 1", "DIMENSION arr[10]", "k = 1", "DO WHILE k <= 10", "  arr[k] = k * 3",
             "  k = k + 1", "ENDDO", "s = ''", "n = 0", "t = 0"]
    work = ["DO WHILE n < %d" % n, "  n = n + 1", "  s = IIF(LEN(s) > 50, '', s + 'x')",
            "  t = t + twice(n) + arr[MOD(n, 10) + 1] + AGE", "ENDDO"]
    # The function lives in the program file as a procedure.
    path = os.path.join(v.folder, "TWICE.PRG")
    with open(path, "wb") as f:
        f.write(b"PARAMETERS x\r\nRETURN x * 2\r\n")
    took, got = v.timed(setup, work, ["t", "LEN(s)"])
    # Record 1 of every table is the first row people() makes.
    same = number(got.get("t")) == ref[1][0] and number(got.get("LEN(s)")) == ref[1][1]
    report.add("mixed loop %d passes" % n, took, ref[0], "python3 while", same,
               "%.0f ns a pass" % (took / n * 1e9))


def bench_scans(v, repeat, report, size, table, db, dbf_path):
    count_ref = best_of(repeat, lambda: db.execute("SELECT count(*) FROM people WHERE age > 50").fetchone()[0])
    took, got = v.timed(["USE %s" % table], ["COUNT FOR AGE > 50 TO c"], ["c"])
    report.add("COUNT FOR AGE > 50, %d records" % size, took, count_ref[0], "sqlite3 count(*)",
               number(got.get("c")) == count_ref[1], "%.1f ns a record" % (took / size * 1e9))

    sum_ref = best_of(repeat, lambda: db.execute("SELECT sum(age) FROM people").fetchone()[0])
    took, got = v.timed(["USE %s" % table], ["SUM AGE TO s"], ["s"])
    report.add("SUM AGE, %d records" % size, took, sum_ref[0], "sqlite3 sum()", number(got.get("s")) == sum_ref[1],
               "%.1f ns a record" % (took / size * 1e9))

    last = db.execute("SELECT name FROM people WHERE rowid = ?", (size,)).fetchone()[0]
    loc_ref = best_of(repeat, lambda: db.execute("SELECT rowid FROM people WHERE name = ? LIMIT 1",
                                                 (last,)).fetchone()[0])
    took, got = v.timed(["USE %s" % table], ["LOCATE FOR NAME = '%s'" % last, "r = RECNO()"], ["r"])
    report.add("LOCATE FOR NAME = last, %d records" % size, took, loc_ref[0], "sqlite3 WHERE name=",
               number(got.get("r")) == loc_ref[1], "%.1f ns a record" % (took / size * 1e9))

    def read_file():
        total = 0
        with open(dbf_path, "rb", buffering=0) as f:
            buf = bytearray(1 << 20)
            while True:
                k = f.readinto(buf)
                if not k:
                    break
                total += k
        return total

    read_ref = best_of(repeat, read_file)
    took, _ = v.timed(["USE %s" % table], ["COUNT FOR AGE > 50 TO c"], ["c"])
    report.add("COUNT against reading the file, %d" % size, took, read_ref[0], "read() of the .DBF", True,
               "goal: ratio at least 0.1")

    talk_off = took
    talk_on, got = v.timed(["USE %s" % table, "SET TALK ON"], ["COUNT FOR AGE > 50 TO c"], ["c"])
    report.add("COUNT with TALK ON against TALK OFF, %d" % size, talk_on, talk_off, "the same, TALK OFF",
               number(got.get("c")) == count_ref[1], "goal: ratio at least 0.91")


def bench_seek(v, repeat, report, size, table, db):
    """SEEK of keys of the table in an index of its names, the index warm."""
    keys = 100_000
    rows = [r[0] for r in people(size)]
    rnd = random.Random(11)
    picked = [rows[rnd.randrange(size)] for _ in range(keys)]
    write_keys(os.path.join(v.folder, "KEYS.DBF"), picked)
    if os.path.exists(os.path.join(v.folder, "PN.IDX")):
        os.remove(os.path.join(v.folder, "PN.IDX"))
    v.run(["SET SAFETY OFF", "USE %s" % table, "INDEX ON NAME TO PN"])  # the index, made once
    db.execute("CREATE INDEX IF NOT EXISTS people_name ON people(name)")
    db.execute("DROP TABLE IF EXISTS keys")
    db.execute("CREATE TABLE keys (key TEXT)")
    db.executemany("INSERT INTO keys VALUES (?)", ((k,) for k in picked))
    db.commit()
    # The keys found (a name twice in the table is one key found, as SEEK
    # finds it once).
    join = "SELECT count(*) FROM keys WHERE EXISTS (SELECT 1 FROM people WHERE people.name = keys.key)"
    db.execute(join).fetchone()  # warm
    ref = best_of(repeat, lambda: db.execute(join).fetchone()[0])
    walk = ["SELECT 2", "USE KEYS", "SELECT 1", "USE %s INDEX PN" % table, "f = 0"]
    one_pass = ["SELECT 2", "GO TOP", "DO WHILE .NOT. EOF()", "  k = KEY", "  SELECT 1", "  SEEK k",
                "  f = f + IIF(FOUND(), 1, 0)", "  SELECT 2", "  SKIP", "ENDDO"]
    bare_pass = [line.replace("  SEEK k", "  x = k") for line in one_pass]
    # The first pass warms the index; then PASSES passes are measured
    # against as many without the SEEK.
    passes = 3
    setup = walk + one_pass + ["f = 0"]
    took_full, got = v.timed(setup, one_pass * passes, ["f"])
    took_bare, _ = v.timed(setup, bare_pass * passes, ["f"])
    took = max(took_full - took_bare, 1e-9) / passes
    same = number(got.get("f")) == passes * ref[1]
    report.add("SEEK of %d keys, %d-record index" % (keys, size), took, ref[0], "sqlite3 lookups", same,
               "%.2f us a SEEK (goal 1 us), %d found" % (took / keys * 1e6, ref[1]))


def write_keys(path, keys):
    with open(path, "wb") as f:
        f.write(struct.pack("<BBBBIHH20x", 3, 126, 12, 27, len(keys), 32 + 32 + 1, 11))
        f.write(struct.pack("<11sc4xBB14x", b"KEY", b"C", 10, 0))
        f.write(b"\r")
        f.write(b"".join(b" " + k.encode() for k in keys))
        f.write(b"\x1a")


def bench_index(v, repeat, report, size, table, db):
    ref = best_of(1, lambda: (db.execute("DROP INDEX IF EXISTS name_again"),
                              db.execute("CREATE INDEX name_again ON people(name)")))
    setup = ["SET SAFETY OFF", "USE %s" % table]
    checks = ["RECCOUNT()"]
    took, got = v.timed(setup, ["INDEX ON NAME TO PX", "GO TOP", "first = NAME"], checks + ["first"])
    first = db.execute("SELECT min(name) FROM people").fetchone()[0]
    report.add("INDEX ON NAME, %d records" % size, took, ref[0], "sqlite3 CREATE INDEX",
               got.get("first") == first, "MAXMEM as set (16 MB unless set)")
    # The same with room for every key: the build in memory.
    with open(os.path.join(v.folder, "config.vn"), "wb") as f:
        f.write(b"MAXMEM = 4000000\r\n")
    took_memory, got = v.timed(setup, ["INDEX ON NAME TO PX", "GO TOP", "first = NAME"], checks + ["first"])
    os.remove(os.path.join(v.folder, "config.vn"))
    report.add("INDEX ON through runs against in memory, %d" % size, took, took_memory, "INDEX ON in memory",
               got.get("first") == first, "goal: ratio at least 0.67")


def bench_append(v, repeat, report):
    n = 100_000
    rows = [("N%09d" % (i * 7919 % 10**9), 18 + i % 72, (i * 37) % 10**7) for i in range(1, n + 1)]

    def sqlite_insert():
        db = sqlite3.connect(os.path.join(v.folder, "append.db"))
        db.execute("DROP TABLE IF EXISTS people")
        db.execute("CREATE TABLE people (name TEXT, age INTEGER, salary REAL)")
        db.commit()
        start = time.perf_counter()
        with db:
            db.executemany("INSERT INTO people VALUES (?, ?, ?)", ((r[0], r[1], r[2] / 100) for r in rows))
        took = time.perf_counter() - start
        total = db.execute("SELECT count(*), sum(age) FROM people").fetchone()
        db.close()
        return took, total

    ref = min(sqlite_insert() for _ in range(repeat))

    def fresh():
        write_dbf(os.path.join(v.folder, "EMPTY.DBF"), iter(()), 0)

    setup = ["USE EMPTY", "i = 0"]
    work = ["DO WHILE i < %d" % n, "  i = i + 1", "  APPEND BLANK",
            "  REPLACE NAME WITH 'N' + STR(MOD(i * 7919, 1000000000), 9), AGE WITH 18 + MOD(i, 72), "
            "SALARY WITH MOD(i * 37, 10000000) / 100", "ENDDO"]
    took, sums = v.timed(setup, work + ["c = RECCOUNT()", "USE"], ["c"], fresh)
    # What the records hold, from a run of its own (SUM is not timed).
    _, sums = v.timed(setup, work + ["SUM AGE TO s", "c = RECCOUNT()"], ["c", "s"], fresh)
    same = number(sums.get("c")) == ref[1][0] and number(sums.get("s")) == ref[1][1]
    report.add("APPEND BLANK + REPLACE, %d records" % n, took, ref[0], "sqlite3 INSERT, 1 transaction", same,
               "%.2f us a record" % (took / n * 1e6))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--binary", default=os.path.join(here, "..", "build", "rel", "varno_m"))
    ap.add_argument("--sizes", default="100000,1000000,4000000")
    ap.add_argument("--only", default="loop,mixed,scan,seek,index,append")
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    only = set(args.only.split(","))
    sizes = [int(s) for s in args.sizes.split(",")]
    print("load average at start: %.2f %.2f %.2f" % os.getloadavg(), flush=True)
    folder = tempfile.mkdtemp(prefix="varno_bench_")
    report = Report()
    try:
        v = Varno(binary, folder, args.repeat)
        if "loop" in only:
            bench_loop(v, args.repeat, report)
        if "append" in only:
            bench_append(v, args.repeat, report)
        for size in sizes:
            table = "P%d" % size
            dbf = os.path.join(folder, table + ".DBF")
            write_dbf(dbf, people(size), size)
            # SQLite's file beside the table, read warm as the table is.
            db_path = os.path.join(folder, "people%d.db" % size)
            db = sqlite3.connect(db_path)
            db.execute("CREATE TABLE people (name TEXT, age INTEGER, salary REAL)")
            db.executemany("INSERT INTO people VALUES (?, ?, ?)", ((r[0], r[1], r[2] / 100) for r in people(size)))
            db.commit()
            if "mixed" in only and size == sizes[0]:
                bench_mixed(v, args.repeat, report, table)
            if "scan" in only:
                bench_scans(v, args.repeat, report, size, table, db, dbf)
            if "index" in only and size >= 1_000_000:
                bench_index(v, args.repeat, report, size, table, db)
            if "seek" in only and size <= 1_000_000:
                bench_seek(v, args.repeat, report, size, table, db)
            db.close()
            os.remove(dbf)
            os.remove(db_path)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("load average at end: %.2f %.2f %.2f" % os.getloadavg(), flush=True)
    return 0 if all(r[5] for r in report.rows) else 1


if __name__ == "__main__":
    sys.exit(main())
