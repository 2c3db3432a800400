#!/usr/bin/env python3
"""The runner of the whole-program checks: starts the programs a check table names, collects what
they print and judges their `CITY ...` lines against the table's expectations.

    check.py TABLE --root REPO --out FOLDER --program city=build/city [--program NAME=PATH ...]
             [--draw all]

TABLE is a TOML file (see README.md in this folder for how a check is written). Each program runs
in a folder of its own under FOLDER, with its own settings folder (XDG_DATA_HOME), runtime and
temporary folders, and `data` and `shaders` linked from REPO; pictures go to FOLDER itself. The
runner prints one line a judgement ("PASS ..." or "FAIL ..."), ends every program it started when a
check fails or a program overruns its time, and exits 0 when every judgement passed, 1 otherwise
(2 for a table it cannot use). `--draw all` draws every frame of every program, for comparing a
check's lines with those of its usual shots-only run.
"""

import argparse
import ast
import json
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import struct
import threading
import time
import tomllib
import zlib

# ---- lines ----------------------------------------------------------------------------------------

NUMBER = re.compile(r"^[-+]?(\d+([.]\d*)?|[.]\d+)([eE][-+]?\d+)?$")
FIELD_KEY = re.compile(r"(?:^|(?<=\s))([a-z_][a-z0-9_]*)=")


def value_of(text):
    """A field's value: a number, a tuple of numbers (`x,y,z`) or the text itself."""
    if NUMBER.match(text):
        return float(text)
    parts = text.split(",")
    if len(parts) > 1 and all(NUMBER.match(p) for p in parts):
        return tuple(float(p) for p in parts)
    return text


class Line:
    """One printed line. A `CITY <KIND> key=value ...` line has its kind and fields (a value runs
    to the next ` key=`, so texts with spaces read whole); `text` is everything after the kind."""

    def __init__(self, program, stream, index, raw, prefix=""):
        self.program, self.stream, self.index, self.raw = program, stream, index, raw
        self.kind, self.fields, self.texts = None, {}, {}
        # A program that relays another's lines (a browser the page's console) puts its prefix before
        # each; only the lines with it are read.
        words = (raw[len(prefix):] if raw.startswith(prefix) else "").split(" ", 2)
        if len(words) >= 2 and words[0] == "CITY":
            self.kind = words[1]
            rest = words[2] if len(words) > 2 else ""
            self.add("text", rest)
            keys = list(FIELD_KEY.finditer(rest))
            for i, key in enumerate(keys):
                end = keys[i + 1].start() if i + 1 < len(keys) else len(rest)
                self.add(key.group(1), rest[key.end():end].rstrip())

    def add(self, name, text):
        self.texts[name] = text
        self.fields[name] = value_of(text)

    def __str__(self):
        return f"{self.program}: {self.raw}"


class Stream:
    """Collects one program's stdout or stderr on a thread, line by line, into its file."""

    def __init__(self, runner, program, name, pipe, path):
        self.runner, self.program, self.name, self.pipe = runner, program, name, pipe
        self.file = open(path, "w", encoding="utf-8")
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        for data in iter(self.pipe.readline, b""):
            raw = data.decode("utf-8", "replace").rstrip("\r\n")
            self.file.write(raw + "\n")
            self.file.flush()
            self.runner.heard(self.program, self.name, raw)
        self.file.close()


# ---- conditions -----------------------------------------------------------------------------------

COMPARE = re.compile(r"^(==|!=|<=|>=|<|>)\s*(.*)$", re.S)
RANGE = re.compile(r"^\s*([-+]?[0-9.eE+-]+)\s*[.][.]\s*([-+]?[0-9.eE+-]+)\s*$")


class TableError(Exception):
    pass


def holds(condition, value, text):
    """Whether a field (its value and its text) meets a condition of the table: a number (equal as a
    number), "== x", "!= x", "< x", "<= x", "> x", ">= x" (numbers compared as numbers, == and !=
    compare texts otherwise), "a..b" (within a and b, both included), "~ regex" (the text holds a
    match), "!~ regex" (it holds none), any other text (the text exactly), or a list of these (all
    of them)."""
    if isinstance(condition, list):
        return all(holds(c, value, text) for c in condition)
    if isinstance(condition, bool):
        raise TableError(f"a condition cannot be {condition}")
    if isinstance(condition, (int, float)):
        return isinstance(value, float) and value == condition
    if condition.startswith("!~"):
        return re.search(condition[2:].strip(), text) is None
    if condition.startswith("~"):
        return re.search(condition[1:].strip(), text) is not None
    span = RANGE.match(condition)
    if span:
        return isinstance(value, float) and float(span.group(1)) <= value <= float(span.group(2))
    compare = COMPARE.match(condition)
    if not compare:
        return text == condition
    op, operand = compare.group(1), compare.group(2).strip()
    target = value_of(operand)
    if isinstance(value, float) and isinstance(target, float):
        return {"==": value == target, "!=": value != target, "<": value < target,
                "<=": value <= target, ">": value > target, ">=": value >= target}[op]
    if op in ("==", "!="):
        return (text == operand) == (op == "==")
    return False


def describe(conditions):
    return ", ".join(f"{k} {c}" if isinstance(c, str) and (COMPARE.match(c) or c[:1] in "~!")
                     else f"{k}={c}" for k, c in conditions.items())


# ---- expressions of fields ------------------------------------------------------------------------


def ground(a, b):
    """Distance along the ground (x and z) between two points x,y,z."""
    return math.hypot(a[0] - b[0], a[2] - b[2])


def distance(a, b):
    return math.dist(a, b)


FUNCTIONS = {"ground": ground, "distance": distance, "abs": abs, "min": min, "max": max}
ARITHMETIC = {ast.Add: lambda a, b: a + b, ast.Sub: lambda a, b: a - b, ast.Mult: lambda a, b: a * b,
              ast.Div: lambda a, b: a / b}
IDENTIFIER = re.compile(r"^[a-z_][a-z0-9_]*$")


def evaluate(expression, line, named):
    """The value of a field expression such as `ground(car, wreck.at)`: the line's fields by name,
    a named line's by `name.field`, numbers, points `(x, y, z)`, + - * /, indexing, and the
    functions of FUNCTIONS."""

    def walk(node):
        if isinstance(node, ast.Expression):
            return walk(node.body)
        if isinstance(node, ast.Constant) and isinstance(node.value, (int, float)):
            return float(node.value)
        if isinstance(node, ast.Name):
            if node.id not in line.fields:
                raise KeyError(node.id)
            return line.fields[node.id]
        if isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name):
            if node.value.id not in named:
                raise TableError(f"no line is named {node.value.id} before {expression}")
            fields = named[node.value.id].fields
            if node.attr not in fields:
                raise KeyError(f"{node.value.id}.{node.attr}")
            return fields[node.attr]
        if isinstance(node, ast.Tuple):
            return tuple(walk(e) for e in node.elts)
        if isinstance(node, ast.Subscript):
            return walk(node.value)[int(walk(node.slice))]
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub):
            return -walk(node.operand)
        if isinstance(node, ast.BinOp) and type(node.op) in ARITHMETIC:
            return ARITHMETIC[type(node.op)](walk(node.left), walk(node.right))
        if isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id in FUNCTIONS:
            return FUNCTIONS[node.func.id](*[walk(a) for a in node.args])
        raise TableError(f"cannot evaluate {expression}")

    return walk(ast.parse(expression, mode="eval"))


def field(line, key, named):
    """A line's field or field expression as (value, text); None when the line lacks it."""
    if IDENTIFIER.match(key):
        if key not in line.fields:
            return None
        return line.fields[key], line.texts[key]
    try:
        value = evaluate(key, line, named)
    except (KeyError, ZeroDivisionError, TypeError, IndexError):
        return None  # the line lacks a field, or its values make no sense of the expression
    return value, str(value)


def meets(line, conditions, named):
    """Whether a line meets every condition of a table of fields; the first one failed otherwise."""
    for key, condition in (conditions or {}).items():
        got = field(line, key, named)
        if got is None or not holds(condition, got[0], got[1]):
            return False, key
    return True, None


# ---- the runner -----------------------------------------------------------------------------------

PROGRAM_KEYS = {"run", "args", "frames", "window", "video", "draw", "keys", "touches", "phone",
                "route", "steer", "look", "shots", "settings", "env", "stdin", "after", "when", "stop_after",
                "stop_signal", "exit", "timeout", "cwd", "needs", "prefix"}
STOP_SIGNALS = {"TERM": signal.SIGTERM, "KILL": signal.SIGKILL}
SKIPPED = 77  # the runner's exit when a program was left out for want of what it needs (ctest's skip)
SCRIPTS = {"keys": "CITY_KEYS", "touches": "CITY_TOUCHES", "phone": "CITY_PHONE", "route": "CITY_ROUTE",
           "steer": "CITY_STEER"}
# Only these are placeholders, so a JSON object in a program's input stays as it is.
PLACEHOLDER = re.compile(r"\{(root|out|tables|folder|(?:port|program):[\w-]+|\w+[.]\w+)\}")
GRACE_SECONDS = 5.0
DEFAULT_TIMEOUT = 240  # seconds a program may run
RASTER_THREADS = 2  # the software GL driver's threads for an offscreen program (LP_NUM_THREADS)


def interrupted(number, frame):
    # ctest's timeout or a ^C: unwind, so that every program started is ended on the way out.
    raise KeyboardInterrupt


class Program:
    def __init__(self, name, spec):
        unknown = set(spec) - PROGRAM_KEYS
        if unknown:
            raise TableError(f"program {name}: unknown keys {sorted(unknown)}")
        if "run" not in spec:
            raise TableError(f"program {name}: no `run`")
        if spec.get("stop_signal", "TERM") not in STOP_SIGNALS:
            raise TableError(f"program {name}: `stop_signal` is one of {sorted(STOP_SIGNALS)}")
        self.name, self.spec = name, spec
        self.process, self.code, self.started, self.ended = None, None, None, None
        self.stopped = False  # ended by the runner after the programs it serves
        self.lines = []
        self.streams = []
        self.started_by = {}  # the lines that started it (`when`), by program
        self.skipped = False  # left out: what it `needs` is missing


class Runner:
    def __init__(self, table_path, root, out, programs, draw):
        self.table_path = os.path.abspath(table_path)
        self.tables = os.path.dirname(self.table_path)
        self.root, self.out, self.paths, self.draw = os.path.abspath(root), os.path.abspath(out), programs, draw
        with open(self.table_path, "rb") as f:
            self.table = tomllib.load(f)
        unknown = set(self.table) - {"programs", "expect", "include"}
        if unknown:
            raise TableError(f"unknown sections {sorted(unknown)}")
        self.programs = {n: Program(n, s) for n, s in self.table.get("programs", {}).items()}
        if not self.programs:
            raise TableError("no programs")
        # The expectations of other tables (`include`, paths beside this one) come first, judged on
        # this table's programs: one run judged as several shorter ones are.
        self.expects = []
        for path in self.table.get("include", []):
            with open(os.path.join(self.tables, path), "rb") as f:
                self.expects += tomllib.load(f).get("expect", [])
        self.expects += self.table.get("expect", [])
        self.lock = threading.Condition()
        self.ports = {}
        self.failures = 0

    # ---- output ----
    def say(self, text):
        print(text, flush=True)

    def judge(self, ok, what, detail=""):
        self.say(f"{'PASS' if ok else 'FAIL'} {what}{': ' + detail if detail else ''}")
        if not ok:
            self.failures += 1
        return ok

    def heard(self, program, stream, raw):
        with self.lock:
            p = self.programs[program]
            p.lines.append(Line(program, stream, len(p.lines), raw, p.spec.get("prefix", "")))
            self.lock.notify_all()

    # ---- starting ----
    def free_port(self, name):
        if name not in self.ports:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                s.bind(("127.0.0.1", 0))
                self.ports[name] = s.getsockname()[1]
        return self.ports[name]

    def expand(self, text, program):
        """{root}, {out}, {folder} (the program's own), {tables} (this table's folder), {port:NAME}
        (a free port of the OS, the same for every use of NAME), {program:NAME} (the path given with
        --program NAME=...) and {PROGRAM.FIELD} (a field of the line of PROGRAM that started this
        program by `when`)."""

        def one(m):
            key = m.group(1)
            if key == "root":
                return self.root
            if key == "out":
                return self.out
            if key == "tables":
                return self.tables
            if key == "folder":
                return os.path.join(self.out, program.name)
            if key.startswith("port:"):
                return str(self.free_port(key[5:]))
            if key.startswith("program:"):
                if key[8:] not in self.paths:
                    raise TableError(f"program {program.name}: no program {key[8:]} (--program)")
                return self.paths[key[8:]]
            name, _, wanted = key.partition(".")
            line = program.started_by.get(name)
            if line is None or wanted not in line.texts:
                raise TableError(f"program {program.name}: cannot fill in {{{key}}} (not started by such a line)")
            return line.texts[wanted]

        return PLACEHOLDER.sub(one, str(text))

    def start(self, p):
        spec = p.spec
        folder = os.path.join(self.out, p.name)
        for sub in ("home", "runtime", "tmp"):
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
        os.chmod(os.path.join(folder, "runtime"), 0o700)
        cwd, where = folder, spec.get("cwd", "own")
        if where == "root":
            cwd = self.root
        elif where != "own":
            # A folder of the table's own making (an empty one, a doctored copy of the data): as it is.
            cwd = self.expand(where, p)
            os.makedirs(cwd, exist_ok=True)
        else:
            for link in ("data", "shaders"):
                target = os.path.join(self.root, link)
                if os.path.exists(target) and not os.path.lexists(os.path.join(folder, link)):
                    os.symlink(target, os.path.join(folder, link))
        if "settings" in spec:
            os.makedirs(os.path.join(folder, "home", "city"), exist_ok=True)
            with open(os.path.join(folder, "home", "city", "city_controls.cfg"), "w", encoding="utf-8") as f:
                f.write(spec["settings"])
        env = {k: v for k, v in os.environ.items() if not k.startswith("CITY_")}
        env.update({"SDL_AUDIODRIVER": "dummy", "SDL_VIDEODRIVER": spec.get("video", "dummy"),
                    "XDG_DATA_HOME": os.path.join(folder, "home"),
                    "XDG_RUNTIME_DIR": os.path.join(folder, "runtime"), "TMPDIR": os.path.join(folder, "tmp")})
        if "frames" in spec:
            env["CITY_FRAMES"] = str(spec["frames"])
        if "window" in spec:
            env["CITY_WINDOW"] = spec["window"]
        if "look" in spec:
            env["CITY_LOOK"] = spec["look"]
        for key, variable in SCRIPTS.items():
            if key in spec:
                env[variable] = os.path.join(self.tables, spec[key])
        if "shots" in spec:
            env["CITY_SHOT"] = ",".join(f"{self.shot_path(png)}@{at}" for png, at in spec["shots"].items())
        env["CITY_DRAW"] = self.draw or spec.get("draw", "shots")
        if env["SDL_VIDEODRIVER"] == "offscreen" and "LP_NUM_THREADS" not in env:
            # The software GL driver starts a thread a core for every game by default: a few checks
            # side by side (a parallel ctest) would bury the machine.
            env["LP_NUM_THREADS"] = str(RASTER_THREADS)
        for key, value in spec.get("env", {}).items():
            env[key] = self.expand(value, p)
        run = spec["run"]
        path = self.paths.get(run, run)
        if not os.path.isabs(path) or not os.access(path, os.X_OK):
            raise TableError(f"program {p.name}: no program {run} (give it with --program {run}=PATH)")
        command = [path] + [self.expand(a, p) for a in spec.get("args", [])]
        p.process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
        p.started = time.monotonic()
        self.say(f"start {p.name}: {' '.join(command)}"
                 f" ({', '.join(f'{k}={v}' for k, v in env.items() if k.startswith('CITY_'))})")
        p.streams = [Stream(self, p.name, "stdout", p.process.stdout, os.path.join(folder, "stdout.txt")),
                     Stream(self, p.name, "stderr", p.process.stderr, os.path.join(folder, "stderr.txt"))]
        threading.Thread(target=self.feed, args=(p, self.expand(spec.get("stdin", ""), p)), daemon=True).start()

    def feed(self, p, text):
        try:
            if text:
                p.process.stdin.write(text.encode("utf-8"))
            p.process.stdin.close()
        except (BrokenPipeError, OSError):
            pass

    def shot_path(self, png):
        return png if os.path.isabs(png) else os.path.join(self.out, png)

    def ready(self, p):
        """Whether a program not yet started may start now."""
        spec = p.spec
        for after in listed(spec.get("after")):
            if after not in self.programs:
                raise TableError(f"program {p.name}: `after` names no program {after}")
            if self.programs[after].ended is None and not self.programs[after].skipped:
                return False
        # `when`: a condition on another program's lines, or a list of them (all must hold); one on
        # a program left out holds.
        for when in listed(spec.get("when")):
            source = self.programs.get(when.get("program", ""))
            if source is None:
                raise TableError(f"program {p.name}: `when` names no program")
            if source.skipped:
                continue
            for line in source.lines:
                if select_one(line, when) and meets(line, when.get("fields"), {})[0]:
                    p.started_by[source.name] = line
                    break
            else:
                return False
        return True

    def leave_out(self):
        """Leaves out the programs whose `needs` (a path) is missing: they do not run and the
        expectations on them are not judged; the check then counts as skipped."""
        for p in self.programs.values():
            if "needs" in p.spec and not os.path.exists(self.expand(p.spec["needs"], p)):
                p.skipped = True
                self.say(f"SKIP {p.name}: no {self.expand(p.spec['needs'], p)}")

    def stop(self, p, why):
        """Ends a program and all it started, its whole process group (what it left behind when it
        ended on its own included): a polite signal, then a sure one."""
        if p.process is None:
            return
        first = STOP_SIGNALS[p.spec.get("stop_signal", "TERM")] if p.stopped else signal.SIGTERM
        for sig in dict.fromkeys((first, signal.SIGKILL)):
            try:
                os.killpg(p.process.pid, sig)  # the group outlives its leader while members remain
            except ProcessLookupError:
                return
            if sig == first:
                self.say(f"stop {p.name} ({signal.Signals(sig).name}): {why}")
            try:
                p.process.wait(GRACE_SECONDS)
                time.sleep(0.1)  # for the members, which are not ours to wait for
            except subprocess.TimeoutExpired:
                pass

    def run_programs(self, limit):
        """Starts and watches the programs until all have ended; False (all ended) on a failure or
        when the check as a whole has run `limit` seconds."""
        self.leave_out()
        waiting = [p for p in self.programs.values() if not p.skipped]
        began = time.monotonic()
        try:
            while True:
                if time.monotonic() - began > limit:
                    self.judge(False, f"the check ends within {limit:g} s")
                    return False
                for p in list(waiting):
                    if self.ready(p):
                        waiting.remove(p)
                        self.start(p)
                running = [p for p in self.programs.values() if p.process is not None and p.ended is None]
                for p in running:
                    code = p.process.poll()
                    if code is not None:
                        for s in p.streams:
                            s.thread.join(1.0)  # what it left running may hold its output open
                        p.code, p.ended = code, time.monotonic()
                        self.say(f"ended {p.name}: exit {code} after {p.ended - p.started:.1f} s")
                        if not self.exit_as_expected(p):
                            return False
                    elif self.draw != "all" and time.monotonic() - p.started > p.spec.get("timeout", DEFAULT_TIMEOUT):
                        # (Drawing every frame by hand takes many times longer: only --timeout holds then.)
                        self.judge(False, f"{p.name} ends within {p.spec.get('timeout', DEFAULT_TIMEOUT)} s")
                        return False
                for p in running:
                    served = p.spec.get("stop_after")
                    if served is None or p.ended is not None:
                        continue
                    served = [served] if isinstance(served, str) else served
                    if all(self.programs[s].ended is not None or self.programs[s].skipped for s in served):
                        p.stopped = True
                        self.stop(p, f"{', '.join(served)} ended")
                if not waiting and all(p.ended is not None or p.skipped for p in self.programs.values()):
                    return True
                if waiting and not running:
                    self.judge(False, "every program starts",
                               f"{', '.join(p.name for p in waiting)} never met its start condition")
                    return False
                with self.lock:
                    self.lock.wait(0.1)
        finally:
            for p in self.programs.values():
                self.stop(p, "the check is over")
            for p in self.programs.values():
                for s in p.streams:
                    s.thread.join(GRACE_SECONDS)

    def exit_as_expected(self, p):
        if p.stopped:
            return True
        expected = p.spec.get("exit", 0)
        if p.code == expected:
            return self.judge(True, f"{p.name} exits with {expected}")
        errors = [line.raw for line in p.lines if line.stream == "stderr"][-10:]
        return self.judge(False, f"{p.name} exits with {expected}",
                          f"it exited with {p.code}" + ("; it printed:\n  " + "\n  ".join(errors) if errors else ""))

    # ---- judging ----
    def judge_all(self):
        named = {}
        for p in self.programs.values():
            if p.spec.get("exit", 0) == 0 and not p.stopped and not p.skipped:
                for png in p.spec.get("shots", {}):
                    self.judge(is_png(self.shot_path(png)), f"{p.name} pictures {png}")
        for number, e in enumerate(self.expects, 1):
            what = e.get("why") or f"expectation {number}"
            # `in` a list of programs: the expectation holds for each of them.
            names = e["in"] if isinstance(e.get("in"), list) else [e.get("in")]
            for name in names:
                one = e if len(names) == 1 and not isinstance(e.get("in"), list) else {**e, "in": name}
                left_out = [n for n in [name] + [s.get("in") for s in e.get("sequence", [])]
                            if n in self.programs and self.programs[n].skipped]
                if left_out:
                    self.say(f"SKIP {what}{f' ({name})' if one is not e else ''}: {left_out[0]} is left out")
                    continue
                try:
                    ok, detail = self.expectation(one, named)
                except TableError as error:
                    raise TableError(f"expectation {number}: {error}") from None
                self.judge(ok, what + (f" ({name})" if one is not e else ""), detail)

    def lines_of(self, spec):
        name = spec.get("in")
        if name is None:
            if len(self.programs) != 1:
                raise TableError("say which program's lines it judges (`in`)")
            name = next(iter(self.programs))
        if name not in self.programs:
            raise TableError(f"no program {name}")
        return [line for line in self.programs[name].lines if select_one(line, spec)]

    def expectation(self, e, named):
        if "file" in e:
            return self.file(e)
        if "sequence" in e:
            return self.sequence(e, named)
        lines = [line for line in self.lines_of(e) if meets(line, e.get("where"), named)[0]]
        kind = selection(e)
        fields = e.get("fields", {})
        if "max" in e or "min" in e:
            return self.extremes(e, lines, named, kind)
        if "count" in e:
            n = sum(1 for line in lines if meets(line, fields, named)[0])
            return holds(e["count"], float(n), str(n)), f"{n} {kind} lines with {describe(fields) or 'any fields'}"
        match = e.get("match", "some")
        if match == "none":
            bad = [line for line in lines if meets(line, fields, named)[0]]
            return not bad, f"{kind} lines with {describe(fields) or 'any fields'}" + (f", as {bad[0]}" if bad else ": none")
        if not lines:
            return False, f"no {kind} line{' where ' + describe(e['where']) if 'where' in e else ''}"
        if match in ("one", "first", "last"):
            if match == "one" and len(lines) != 1:
                return False, f"{len(lines)} {kind} lines, not one"
            line = lines[-1] if match == "last" else lines[0]
            ok, failed = meets(line, fields, named)
            self.name(e, named, line if ok else None)
            return ok, (f"{line}" if ok else f"{failed} is not {fields[failed]} in {line}")
        if match == "every":
            for line in lines:
                ok, failed = meets(line, fields, named)
                if not ok:
                    return False, f"{failed} is not {fields[failed]} in {line}"
            return True, f"all {len(lines)} {kind} lines with {describe(fields)}"
        if match != "some":
            raise TableError(f"unknown match {match}")
        for line in lines:
            if meets(line, fields, named)[0]:
                self.name(e, named, line)
                return True, str(line)
        return False, f"none of {len(lines)} {kind} lines has {describe(fields)}; the last: {lines[-1]}"

    def name(self, e, named, line):
        if "name" in e and line is not None:
            named[e["name"]] = line

    def extremes(self, e, lines, named, kind):
        if not lines:
            return False, f"no {kind} line"
        said = []
        for way, pick in (("max", max), ("min", min)):
            for key, condition in e.get(way, {}).items():
                values = [v for v in (field(line, key, named) for line in lines) if v is not None]
                if not values:
                    return False, f"no {kind} line has {key}"
                value = pick(v[0] for v in values)
                said.append(f"{way} {key} {value:g}")
                if not holds(condition, value, f"{value:g}"):
                    return False, f"{way} {key} is {value:g}, not {condition} (over {len(values)} {kind} lines)"
        return True, ", ".join(said)

    def sequence(self, e, named):
        """Steps in order: each finds the first line that meets it at or after the line the last
        moving step found (that line included); a step with `stay = true` does not move on. A step
        with `where` finds the first line that meets `where`, and that line must meet `fields`.
        Steps look at the program and kind of lines (`in`, `line` or `pattern`, `stream`) their
        sequence names, unless they name their own."""
        cursor = {}
        found = []
        for number, step in enumerate(e["sequence"], 1):
            # A step's program and kind of line are its sequence's unless it names its own.
            kinds = ("in", "stream") if "line" in step or "pattern" in step else ("in", "stream", "line", "pattern")
            step = {**{k: e[k] for k in kinds if k in e}, **step}
            program = step.get("in") or next(iter(self.programs))
            lines = self.lines_of(step)
            start = cursor.get(program, 0)
            finder = step["where"] if "where" in step else step.get("fields")
            after = f" after \"{found[-1].raw}\"" if found else ""
            if step.get("match") == "none":
                # No line from here on meets it (once linked, never unlinked); the next step looks from here.
                bad = next((line for line in lines if line.index >= start and meets(line, finder, named)[0]), None)
                if bad is not None:
                    return False, f"step {number}: {bad}{after}"
                continue
            for line in lines:
                if line.index >= start and meets(line, finder, named)[0]:
                    if "where" in step:
                        ok, failed = meets(line, step.get("fields"), named)
                        if not ok:
                            return False, f"step {number}: {failed} is not {step['fields'][failed]} in {line}{after}"
                    self.name(step, named, line)
                    found.append(line)
                    if not step.get("stay"):
                        cursor[program] = line.index
                    break
            else:
                return False, f"step {number}: no {selection(step)} line with {describe(finder or {})}{after}"
        return True, " -> ".join(line.raw for line in found)

    def file(self, e):
        """A file of the check's folder (a path relative to it): `exists = false` (it is not
        there), `png = true` (a PNG picture), `text = "..."` (exactly that text) or `like =
        "other.png"` with `box = [x0, y0, x1, y1]` and `within = n` (the two pictures' mean colours
        in that box of pixels, x1 and y1 left out, differ by at most n of 255 in each channel)."""
        path = os.path.join(self.out, e["file"])
        if e.get("exists", True) is False:
            return not os.path.lexists(path), f"{path} is {'there' if os.path.lexists(path) else 'not there'}"
        if "like" in e:
            other = os.path.join(self.out, e["like"])
            box = e.get("box")
            if not (isinstance(box, list) and len(box) == 4 and all(isinstance(v, int) for v in box)):
                raise TableError(f"file {e['file']}: `like` needs box = [x0, y0, x1, y1] in pixels")
            try:
                a, b = box_mean(path, box), box_mean(other, box)
            except (OSError, ValueError, zlib.error) as error:
                return False, str(error)
            worst = max(abs(p - q) for p, q in zip(a, b))
            shown = lambda m: ",".join(f"{v:.1f}" for v in m)  # noqa: E731
            return worst <= e.get("within", 0), f"mean colour {shown(a)} against {shown(b)} in {e['like']}"
        if e.get("png"):
            return is_png(path), path
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError as error:
            return False, str(error)
        if "text" in e:
            return text == e["text"], f"{path} holds {text!r}"
        return True, path


def listed(value):
    """A table's entry that is one thing or a list of them, as a list."""
    return [] if value is None else value if isinstance(value, list) else [value]


def selection(spec):
    if "pattern" in spec:
        return f"/{spec['pattern']}/"
    return f"CITY {spec['line']}" if "line" in spec else "any"


def select_one(line, spec):
    """Whether a line is of the kind a table entry asks for: `line = "KIND"` (a CITY line of that
    kind on stdout) or `pattern = "regex"` (any line the regex matches, its named groups becoming
    fields; a group named `json` holding an object gives its members as fields, and as the field
    `json` their names, sorted and joined by commas), on `stream`
    stdout (default), stderr or both."""
    stream = spec.get("stream", "stdout")
    if stream != "both" and line.stream != stream:
        return False
    if "line" in spec:
        return line.kind == spec["line"]
    if "pattern" in spec:
        m = re.search(spec["pattern"], line.raw)
        if not m:
            return False
        for key, text in m.groupdict().items():
            if text is None:
                continue
            if key == "json":
                try:
                    members = json.loads(text)
                    for k, v in members.items():
                        line.add(k, v if isinstance(v, str) else json.dumps(v))
                    line.add("json", ",".join(sorted(members)))
                except (ValueError, AttributeError):
                    return False
            else:
                line.add(key, text)
        return True
    return True


def is_png(path):
    try:
        with open(path, "rb") as f:
            return f.read(8) == b"\x89PNG\r\n\x1a\n"
    except OSError:
        return False


def check(table, root, out, programs, draw, timeout):
    """Runs and judges one table into `out`; answers the runner (None for a table it cannot use)."""
    try:
        runner = Runner(table, root, out, programs, draw)
        shutil.rmtree(runner.out, ignore_errors=True)
        os.makedirs(runner.out)
        began = time.monotonic()
        if runner.run_programs(timeout):
            runner.judge_all()
        runner.skipped = any(p.skipped for p in runner.programs.values())
        if runner.skipped and os.environ.get("CITY_NO_SKIP") == "1":
            runner.judge(False, "no program is left out here (CITY_NO_SKIP=1)")
    except (TableError, tomllib.TOMLDecodeError) as error:
        print(f"FAIL {table}: {error}", flush=True)
        return None
    if runner.failures:
        for p in runner.programs.values():
            print(f"---- {p.name} printed ({os.path.join(runner.out, p.name)}/stdout.txt, stderr.txt):")
            for line in p.lines[-40:]:
                print(f"  {line.stream[3:]} {line.raw}")
            # What went wrong is often said early on stderr, long before the last lines.
            errors = [line for line in p.lines[:-40] if line.stream.endswith("err")]
            if errors:
                print("  ... and earlier on stderr:")
                for line in errors[-20:]:
                    print(f"  {line.stream[3:]} {line.raw}")
    print(f"{os.path.basename(table)}: {runner.failures} failed, {time.monotonic() - began:.1f} s", flush=True)
    return runner


def png_pixels(path):
    """The pixels of an 8-bit RGB or RGBA PNG as (width, channels, rows of bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    at, packed, width, channels = 8, b"", 0, 4
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        at += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError(f"{path}: not an 8-bit RGB or RGBA picture")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            packed += body
    raw, stride = zlib.decompress(packed), width * channels
    rows, above, i = [], bytearray(stride), 0
    while i < len(raw):
        kind, row = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = row[x - channels] if x >= channels else 0
            b = above[x]
            c = above[x - channels] if x >= channels else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)  # from the Paeth predictor a + b - c
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        above = row
    return width, channels, rows


def box_mean(path, box):
    """The mean red, green and blue of a PNG's pixels x0 <= x < x1, y0 <= y < y1."""
    width, channels, rows = png_pixels(path)
    x0, y0, x1, y1 = box
    if not (0 <= x0 < x1 <= width and 0 <= y0 < y1 <= len(rows)):
        raise ValueError(f"{path}: the box {box} is not inside its {width}x{len(rows)} pixels")
    sums = [0, 0, 0]
    for row in rows[y0:y1]:
        for x in range(x0 * channels, x1 * channels, channels):
            for k in range(3):
                sums[k] += row[x + k]
    count = (x1 - x0) * (y1 - y0)
    return [v / count for v in sums]


def picture_difference(a, b):
    """How two pictures differ: "alike", or how many pixels differ and by how much at most."""
    with open(a, "rb") as f, open(b, "rb") as g:
        if f.read() == g.read():
            return "alike"
    (width, channels, rows_a), (_, _, rows_b) = png_pixels(a), png_pixels(b)
    if len(rows_a) != len(rows_b) or len(rows_a[0]) != len(rows_b[0]):
        return "of other sizes"
    pixels, most = 0, 0
    for ra, rb in zip(rows_a, rows_b):
        if ra == rb:
            continue
        for x in range(0, width * channels, channels):
            d = max(abs(p - q) for p, q in zip(ra[x:x + channels], rb[x:x + channels]))
            pixels += d > 0
            most = max(most, d)
    return f"{pixels} of {width * len(rows_a)} pixels differ, by {most}/255 at most"


def compare(drawn, shots):
    """After a run drawing every frame and a shots-only one: each program printed the same CITY
    lines (but the SHOT lines, which name their folders) and drew the same pictures."""
    failures = 0
    for name, p in drawn.programs.items():
        q = shots.programs[name]
        a = [line.raw for line in p.lines if line.kind and line.kind != "SHOT" and line.stream == "stdout"]
        b = [line.raw for line in q.lines if line.kind and line.kind != "SHOT" and line.stream == "stdout"]
        differ = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), None)
        if differ is None and len(a) != len(b):
            differ = min(len(a), len(b))
        if differ is None:
            print(f"PASS {name}: the same {len(a)} CITY lines drawn and shots-only", flush=True)
        else:
            failures += 1
            print(f"FAIL {name}: CITY line {differ + 1} differs:\n  drawn: {a[differ] if differ < len(a) else '-'}"
                  f"\n  shots: {b[differ] if differ < len(b) else '-'}", flush=True)
        for png in p.spec.get("shots", {}):
            how = picture_difference(drawn.shot_path(png), shots.shot_path(png))
            failures += 0 if how == "alike" else 1
            print(f"{'PASS' if how == 'alike' else 'FAIL'} {name}: {png} {how}", flush=True)
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("table")
    parser.add_argument("--root", default=".")
    parser.add_argument("--out", required=True)
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--draw", choices=["all", "shots"], help="draw every frame, or only the pictured ones")
    parser.add_argument("--compare", action="store_true",
                        help="run the table drawing every frame (OUT/drawn) and shots-only (OUT/shots) and "
                             "compare their CITY lines and pictures")
    parser.add_argument("--timeout", type=float, default=3600, help="seconds the whole check may run")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, interrupted)
    programs = {}
    for item in args.program:
        name, _, path = item.partition("=")
        programs[name] = os.path.abspath(path)
    try:
        if not args.compare:
            runner = check(args.table, args.root, args.out, programs, args.draw, args.timeout)
            return 2 if runner is None else 1 if runner.failures else SKIPPED if runner.skipped else 0
        drawn = check(args.table, args.root, os.path.join(args.out, "drawn"), programs, "all", args.timeout)
        shots = check(args.table, args.root, os.path.join(args.out, "shots"), programs, "shots", args.timeout)
        if drawn is None or shots is None:
            return 2
        return 1 if drawn.failures or shots.failures or compare(drawn, shots) else 0
    except KeyboardInterrupt:
        print(f"FAIL {args.table}: interrupted; every program it started is ended", flush=True)
        return 1


if __name__ == "__main__":
    sys.exit(main())
