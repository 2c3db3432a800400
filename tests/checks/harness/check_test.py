#!/usr/bin/env python3
"""Tests of the check runner (check.py): its conditions and its reading of lines, and small tables
run on /bin/sh programs: a server's port handed to the program started by its line, the judgements
of a passing and of a failing table, and every program ended when one fails or overruns its time."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing written into the source tree
import check  # noqa: E402


def scratch(test):
    """A folder of the test's own, gone when the test ends."""
    folder = tempfile.mkdtemp(prefix="check_test_")
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


class Conditions(unittest.TestCase):
    def test_numbers_compare_as_numbers_and_texts_as_texts(self):
        cases = [
            (">= 40", "110.6", True),  # as texts "110.6" sorts before "40"
            ("< 9", "10", False),
            ("== 0", "0.00", True),
            (0, "-0.00", True),
            (5, "5", True),
            (5, "five", False),
            ("0.58..0.849", "0.689", True),
            ("0.58..0.849", "0.85", False),
            ("1..3", "0", False),
            ("-1..-0.5", "-0.552", True),
            ("on", "on", True),
            ("on", "off", False),
            ("", "", True),
            ("== on", "on", True),
            ("!= on", "off", True),
            ("> 3", "abc", False),
            ("~ ^board:Ремонт,", "board:Ремонт,drift:Ручник", True),
            ("~ ^board:Ремонт,", "drift:Ручник,board:Ремонт,", False),
            ("!~ Ремонт", "board:Из авто", True),
            ([">= 1", "<= 3"], "2", True),
            ([">= 1", "<= 3"], "4", False),
        ]
        for condition, text, expected in cases:
            with self.subTest(condition=condition, text=text):
                self.assertEqual(check.holds(condition, check.value_of(text), text), expected)

    def test_a_line_reads_texts_with_spaces_points_and_expressions(self):
        line = check.Line("game", "stdout", 0, "CITY BODY t=6.63 state=car at=-377.66,34.60,-677.61 "
                                               "buttons=board:Ремонт,gas:Газ line=Авария · Ремонт practice=")
        self.assertEqual(line.kind, "BODY")
        self.assertEqual(line.fields["t"], 6.63)
        self.assertEqual(line.fields["at"], (-377.66, 34.6, -677.61))
        self.assertEqual(line.texts["buttons"], "board:Ремонт,gas:Газ")
        self.assertEqual(line.texts["line"], "Авария · Ремонт")
        self.assertEqual(line.texts["practice"], "")
        other = check.Line("game", "stdout", 1, "CITY CRASH at=-374.66,99,-673.61")
        self.assertAlmostEqual(check.evaluate("ground(at, wreck.at)", line, {"wreck": other}), 5.0)
        self.assertAlmostEqual(check.evaluate("-at[0] - 2 * t", line, {}), 377.66 - 13.26)
        self.assertIsNone(check.field(line, "ground(car, wreck.at)", {"wreck": other}))  # no car here
        self.assertAlmostEqual(check.evaluate("ground(at, (-374.66, 0, -673.61))", line, {}), 5.0)
        self.assertIsNone(check.field(line, "t / (t - 6.63)", {}))  # no sense of it, no value
        self.assertIsNone(check.Line("game", "stdout", 2, "SAMPLE {}").kind)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A child of the runner that has exited but not been waited for is gone too.
    with open(f"/proc/{pid}/stat") as f:
        return f.read().split(") ")[1][0] != "Z"


def write_png(path, rows):
    """An 8-bit RGB PNG of rows of (r, g, b) pixels."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    packed = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(packed)) + chunk(b"IEND", b""))


class Pictures(unittest.TestCase):
    def test_two_pictures_alike_in_a_box_by_their_mean_colour(self):
        folder = scratch(self)
        red, blue, grey = (250, 10, 10), (10, 10, 250), (128, 128, 128)
        write_png(os.path.join(folder, "a.png"), [[red, red, blue], [red, red, blue]])
        write_png(os.path.join(folder, "b.png"), [[red, (246, 10, 10), grey], [red, red, grey]])
        runner = type("Out", (), {"out": folder})()
        cases = [
            ([0, 0, 2, 2], 1, True),    # the red halves: a mean 1 apart
            ([0, 0, 2, 2], 0, False),
            ([0, 0, 3, 2], 1, False),   # with the blue against the grey column
            ([0, 0, 4, 2], 99, False),  # a box that leaves the picture
        ]
        for box, within, alike in cases:
            with self.subTest(box=box, within=within):
                passed, _ = check.Runner.file(runner, {"file": "a.png", "like": "b.png", "box": box, "within": within})
                self.assertEqual(passed, alike)
        with self.assertRaises(check.TableError):
            check.Runner.file(runner, {"file": "a.png", "like": "b.png"})


class Tables(unittest.TestCase):
    def run_table(self, text, **env):
        self.folder = scratch(self)
        table = os.path.join(self.folder, "check.toml")
        with open(table, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
        began = time.monotonic()
        env = {**{k: v for k, v in os.environ.items() if k not in ("LP_NUM_THREADS", "CITY_NO_SKIP")}, **env}
        done = subprocess.run([sys.executable, os.path.join(HERE, "check.py"), table, "--root", self.folder,
                               "--out", os.path.join(self.folder, "out"), "--program", "sh=/bin/sh"],
                              capture_output=True, text=True, timeout=60, env=env)
        return done.returncode, done.stdout, time.monotonic() - began

    def pid(self, program):
        with open(os.path.join(self.folder, "out", program, "pid")) as f:
            return int(f.read())

    def test_a_server_and_its_game_judged_by_every_kind_of_expectation(self):
        code, out, _ = self.run_table("""
            [programs.host]
            run = "sh"
            args = ["-c", "echo $$ > {folder}/pid; echo CITY HOST port={port:web}; exec sleep 60"]
            stop_after = "game"

            [programs.game]
            run = "sh"
            args = ["-c", '''read word; echo "CITY RIDE t=0.5 speed=1 at=0,0,0 got=$word port=$1 shell={program:sh}"
                     echo CITY RIDE t=1.0 speed=3 at=3,0,4; echo CITY RIDE t=1.5 speed=2 at=6,0,8
                     echo "Settings file not used: broken" >&2; exit 4''', "game", "{host.port}"]
            stdin = "hello"
            when = { program = "host", line = "HOST" }
            exit = 4

            [[expect]]
            in = "host"
            line = "HOST"
            match = "one"
            fields = { port = "1..65535" }
            name = "server"

            [[expect]]
            in = "game"
            line = "RIDE"
            match = "first"
            fields = { got = "hello", "port - server.port" = 0, shell = "/bin/sh" }
            name = "start"

            [[expect]]
            in = "game"
            line = "RIDE"
            where = { speed = "> 1" }
            count = 2
            max = { speed = "2.5..3.5", "ground(at, start.at)" = 10 }
            min = { t = 1 }

            [[expect]]
            in = "game"
            line = "RIDE"
            match = "every"
            fields = { speed = "> 0" }

            [[expect]]
            in = "game"
            pattern = "^Settings file not used: (?P<why>.*)$"
            stream = "stderr"
            match = "one"
            fields = { why = "broken" }

            [[expect]]
            in = "game"
            [[expect.sequence]]
            line = "RIDE"
            fields = { speed = 3 }
            [[expect.sequence]]
            line = "RIDE"
            fields = { speed = "> 0" }
            stay = true
            [[expect.sequence]]
            line = "RIDE"
            fields = { speed = 2 }
            """)
        self.assertEqual(code, 0, out)
        self.assertNotIn("FAIL", out)
        self.assertEqual(out.count("PASS"), 7, out)  # the game's exit and six expectations
        self.assertFalse(alive(self.pid("host")), "the server outlived the game it served")

    def test_expectations_shared_between_programs_and_tables(self):
        # An included table's expectations, one expectation for several programs, sequence steps
        # with the kind of line of their sequence and with `where`, and a JSON object's names.
        with open(os.path.join(scratch(self), "shared.toml"), "w") as f:
            f.write('[[expect]]\nwhy = "shared"\nin = ["a", "b"]\nline = "WALK"\nfields = { least_walk = ">= 40" }\n')
        code, out, _ = self.run_table(f"""
            include = ["{f.name}"]

            [programs]
            a = {{ run = "sh", args = ["-c", "echo CITY WALK least_walk=41; echo CITY RIDE t=1 walked=2; echo CITY RIDE t=2 walked=9"] }}
            b = {{ run = "sh", args = ["-c", "echo CITY WALK least_walk=40; printf 'SAMPLE \\\\173\\"fps\\":30,\\"driver\\":\\"x\\"\\\\175\\\\n'"] }}

            [[expect]]
            in = "b"
            pattern = '^SAMPLE (?P<json>{{.*}})$'
            fields = {{ json = "driver,fps", fps = 30, driver = "x" }}

            [[expect]]
            in = "a"
            line = "RIDE"
            [[expect.sequence]]
            fields = {{ t = 1 }}
            name = "first"
            [[expect.sequence]]
            where = {{ t = "> 1" }}
            fields = {{ "walked - first.walked" = ">= 7" }}
            """)
        self.assertEqual(code, 0, out)
        self.assertIn("PASS shared (a)", out)  # the included expectation, for each of its programs
        self.assertIn("PASS shared (b)", out)
        self.assertEqual(out.count("PASS"), 6, out)  # two exits, four expectations
        self.assertNotIn("FAIL", out)

    def test_a_host_killed_and_restarted_and_a_page_left_out(self):
        # A host ended by SIGKILL (no trap of it runs) and its successor by SIGTERM; a start on two
        # programs' lines and one after several; a relay's prefixed lines; a page whose build is
        # missing, left out with what judges it: the check is skipped, unless CITY_NO_SKIP=1.
        table = """
            [programs]
            page = { run = "sh", needs = "{root}/no-web/city.html", args = ["-c", "echo CITY HOST linked=1"] }
            host = { run = "sh", args = ["-c", "trap 'echo CITY GOT signal=term; exit 0' TERM; echo CITY HOST port={port:web}; sleep 60 & wait"], stop_after = "game", stop_signal = "KILL" }
            relay = { run = "sh", prefix = "PAGE ", args = ["-c", "echo PAGE CITY HOST linked=1; echo CITY HOST linked=0; echo PAGE CITY HOST linked=1"] }
            game = { run = "sh", args = ["-c", "echo CITY GAME port=$1", "game", "{host.port}"], when = [{ program = "host", line = "HOST" }, { program = "relay", line = "HOST" }, { program = "page", line = "HOST" }] }
            again = { run = "sh", args = ["-c", "trap 'echo CITY GOT signal=term; exit 0' TERM; echo CITY UP; sleep 60 & wait"], after = ["host", "relay", "page"], stop_after = "last" }
            last = { run = "sh", args = ["-c", "echo CITY DONE"], when = { program = "again", line = "UP" } }

            [[expect]]
            in = "host"
            line = "GOT"
            match = "none"

            [[expect]]
            in = "again"
            line = "GOT"
            fields = { signal = "term" }

            [[expect]]
            in = "game"
            line = "GAME"
            fields = { port = "1..65535" }

            [[expect]]
            in = "relay"
            line = "HOST"
            [[expect.sequence]]
            fields = { linked = 1 }
            [[expect.sequence]]
            fields = { linked = 0 }
            match = "none"

            [[expect]]
            why = "the page links"
            in = "page"
            line = "HOST"
            """
        code, out, _ = self.run_table(table)
        self.assertEqual(code, check.SKIPPED, out)
        self.assertNotIn("FAIL", out)
        self.assertEqual(out.count("PASS"), 7, out)  # three exits (not the stopped ones), four expectations
        self.assertIn("SKIP the page links: page is left out", out)
        code, out, _ = self.run_table(table, CITY_NO_SKIP="1")
        self.assertEqual(code, 1, out)
        self.assertIn("FAIL no program is left out here", out)

    def test_offscreen_programs_get_two_raster_threads_unless_the_table_says(self):
        code, out, _ = self.run_table("""
            [programs]
            default = { run = "sh", video = "offscreen", args = ["-c", "echo CITY GL threads=$LP_NUM_THREADS"] }
            own = { run = "sh", video = "offscreen", env = { LP_NUM_THREADS = "6" }, args = ["-c", "echo CITY GL threads=$LP_NUM_THREADS"] }
            headless = { run = "sh", args = ["-c", "echo CITY GL threads=$LP_NUM_THREADS"] }

            [[expect]]
            in = "default"
            line = "GL"
            fields = { threads = 2 }

            [[expect]]
            in = "own"
            line = "GL"
            fields = { threads = 6 }

            [[expect]]
            in = "headless"
            line = "GL"
            fields = { threads = "" }
            """)
        self.assertEqual(code, 0, out)

    def test_judgements_that_fail_are_named(self):
        code, out, _ = self.run_table("""
            [programs.game]
            run = "sh"
            args = ["-c", "echo CITY WALK least_walk=39.9; echo CITY RIDE speed=3; echo CITY RIDE speed=1"]

            [[expect]]
            why = "each walked 40 m"
            line = "WALK"
            fields = { least_walk = ">= 40" }

            [[expect]]
            why = "slow after fast"
            [[expect.sequence]]
            line = "RIDE"
            fields = { speed = 1 }
            [[expect.sequence]]
            line = "RIDE"
            fields = { speed = 3 }

            # A step with `where` judges the first line it finds, and looks no further.
            [[expect]]
            why = "the first ride slow"
            line = "RIDE"
            [[expect.sequence]]
            where = { speed = "> 0" }
            fields = { speed = 1 }

            [[expect]]
            why = "never fast after slow"
            line = "RIDE"
            [[expect.sequence]]
            fields = { speed = 3 }
            [[expect.sequence]]
            fields = { speed = "< 3" }
            match = "none"
            """)
        self.assertEqual(code, 1, out)
        self.assertIn("FAIL each walked 40 m", out)
        self.assertIn("FAIL slow after fast: step 2", out)
        self.assertIn("FAIL the first ride slow: step 1: speed is not 1", out)
        self.assertIn("FAIL never fast after slow: step 2: game: CITY RIDE speed=1", out)

    def test_a_failing_or_overrunning_program_ends_all(self):
        for what, game in (("fails", 'args = ["-c", "sleep 0.5; exit 3"]'),
                           ("overruns", 'args = ["-c", "exec sleep 50"]\n                    timeout = 1')):
            with self.subTest(what):
                code, out, took = self.run_table(f"""
                    [programs.server]
                    run = "sh"
                    args = ["-c", "echo $$ > {{folder}}/pid; exec sleep 50"]

                    [programs.game]
                    run = "sh"
                    {game}
                    """)
                self.assertEqual(code, 1, out)
                self.assertIn("FAIL game", out)
                self.assertLess(took, 30)
                self.assertFalse(alive(self.pid("server")))

    def test_what_a_program_leaves_running_is_ended(self):
        code, out, took = self.run_table("""
            [programs.game]
            run = "sh"
            args = ["-c", "sleep 50 & echo $! > {folder}/pid"]
            """)
        self.assertEqual(code, 0, out)
        self.assertLess(took, 30)
        self.assertFalse(alive(self.pid("game")))

    def test_a_table_it_cannot_use(self):
        code, out, _ = self.run_table("""
            [programs.game]
            run = "sh"
            frame = 10
            """)
        self.assertEqual(code, 2)
        self.assertIn("unknown keys ['frame']", out)


if __name__ == "__main__":
    unittest.main()
