"""scripts/mutate's own reading of test runs, its survivors' lines and its labels.

The CTest fixtures are real CTest output (a test over its TIMEOUT, a failed one), with
the names the unit tests carry: parameterised, holding slashes."""

import importlib.machinery
import importlib.util
import os
import re
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))


def load_mutate():
    loader = importlib.machinery.SourceFileLoader("mutate", os.path.join(TOP, "scripts", "mutate"))
    spec = importlib.util.spec_from_loader("mutate", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


mutate = load_mutate()


def fixture(name):
    with open(os.path.join(HERE, "fixtures", name), encoding="utf-8") as f:
        return f.read()


TIMED_OUT = "Table/HistoryReaderSlack.SkipsLinesAhead/0"
FAILED = "Rows/GraphGapRule.BreaksTheLineAtTwoIntervals/GapOfThree"


class CtestRunTest(unittest.TestCase):
    def test_each_run_is_classified_with_the_tests_it_names(self):
        timeout = fixture("ctest-timeout.txt")
        # What a run killed by the script's own bound leaves: the progress lines so far.
        stopped = timeout[: timeout.index("\n4/4 ")]
        cases = [
            ("time-out among failures", 8, timeout, ("hung", TIMED_OUT)),
            ("failure only", 8, fixture("ctest-failed.txt"), ("caught", FAILED)),
            ("killed after a time-out", None, stopped, ("hung", TIMED_OUT)),
            ("killed with none over its time", None, stopped.replace("***Timeout", "   Passed"),
             ("hung", "over 600 s")),
            ("stopped after a failure, no list", 8, stopped.replace("***Timeout", "***Failed"),
             ("caught", TIMED_OUT)),
            ("every test passed", 0, fixture("ctest-failed.txt").replace("***Failed", "   Passed")
             .split(mutate.CTEST_FAILED_LIST)[0], ("survived", "")),
            ("a name with spaces", 8, "The following tests FAILED:\n"
             "\t  7 - Table/Suite.Name/0  # GetParam() = (1, 2) (Timeout)\n",
             ("hung", "Table/Suite.Name/0  # GetParam() = (1, 2)")),
            ("a crash", 8, "The following tests FAILED:\n"
             "\t  9 - Table/Suite.Name/Row (Exception: SegFault)\n", ("caught", "Table/Suite.Name/Row")),
        ]
        for name, rc, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(mutate.classify_ctest(rc, text, 600), expected)

    def test_end_to_end_failure_names_the_python_tests_inside(self):
        text = ("FAIL: test_outage_popup_says_how_long (test_tray.TrayTest.test_outage_popup_says_how_long)\n"
                "ERROR: test_graph_follows_polls (test_graph.GraphTest.test_graph_follows_polls)\n"
                "The following tests FAILED:\n\t  1 - tray_e2e (Failed)\n")
        self.assertEqual(mutate.classify_ctest(8, text, 1200),
                         ("caught", "tray_e2e: test_outage_popup_says_how_long, "
                                    "test_graph_follows_polls"))

    def test_no_tests_for_the_labels_stops_the_run(self):
        with self.assertRaises(SystemExit):
            mutate.classify_ctest(8, "No tests were found!!!\n", 600)


class WindowsRunTest(unittest.TestCase):
    def test_each_run_is_classified(self):
        cases = [
            ("a part over its time-out", 1,
             "win32: no GoogleTest summary (exit 124)\n0 passed, 1 failed\n",
             ("hung", "a part over its time-out: win32")),
            ("killed by the script", None, "", ("hung", "over 1800 s")),
            ("a failed parameterised test", 1,
             "[  FAILED  ] Table/TooltipRoom.Fits/Long, where GetParam() = 8-byte object <00>"
             " (3 ms)\n[  FAILED  ] 1 test, listed below:\n"
             "[  FAILED  ] Table/TooltipRoom.Fits/Long, where GetParam() = 8-byte object <00>\n"
             "unit: 10 passed, 1 failed\n10 passed, 1 failed\n",
             ("caught", "Table/TooltipRoom.Fits/Long")),
            ("all passed", 0, "unit: 10 passed, 0 failed\n10 passed, 0 failed\n", ("survived", "")),
        ]
        for name, rc, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(mutate.classify_windows(rc, text, 1800), expected)


class AgainTest(unittest.TestCase):
    def test_only_the_survivors_of_a_results_file_are_named_again(self):
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            first = os.path.join(folder, "a.tsv")
            second = os.path.join(folder, "b.tsv")
            with open(first, "w", encoding="utf-8") as table:
                table.write("result\tfile\tline\tfault\tdetail\n"
                            "caught\tsrc/tray/A.cpp\t3\t0 -> 1\tSomeTest.Name\n"
                            "survived\tsrc/tray/A.cpp\t7\t'<' -> '<='\tif (a <= b) {\n"
                            "unbuilt\tsrc/tray/A.cpp\t9\tstatement left out\t\n")
            with open(second, "w", encoding="utf-8") as table:
                table.write("result\tfile\tline\tfault\tdetail\n"
                            "survived\tsrc/log/B.cpp\t12\tstatement left out\tleft out: x;\n")
            self.assertEqual(mutate.survivors_in([first, second]),
                             {("src/tray/A.cpp", 7, "'<' -> '<='", "if (a <= b) {"),
                              ("src/log/B.cpp", 12, "statement left out", "left out: x;")})
        # As a fault shows itself, so two faults of one kind on one line stay apart.
        fault = mutate.Fault("src/tray/A.cpp", 7, "  if (a < b) {", "  if (a <= b) {",
                             "'<' -> '<='")
        self.assertEqual(fault.shown(), "if (a <= b) {")


class FaultsTest(unittest.TestCase):
    def test_a_statement_left_out_shows_the_statement(self):
        faults = list(mutate.line_faults("src/tray/frmTray.cpp", 10, "    lastOutage_ = now;",
                                         "{"))
        left_out = [f for f in faults if f.what == "statement left out"]
        self.assertEqual(len(left_out), 1)
        self.assertEqual(left_out[0].mutated, "    ;")
        self.assertEqual(left_out[0].shown(), "left out: lastOutage_ = now;")
        swapped = [f for f in faults if f.what != "statement left out"]
        self.assertTrue(all(f.shown() == f.mutated.strip() for f in swapped))

    def test_folders_map_to_the_labels_that_run_them(self):
        cases = [
            ("src/tray/frmTray.cpp", {"unit", "qt", "e2e", "windows"}),
            ("src/platform/qt/QtTrayIcon.cpp", {"qt", "e2e"}),
            ("src/platform/win32/Win32TrayIcon.cpp", {"windows"}),
            ("src/platform/posix/PosixSockets.cpp", {"unit", "platform", "log", "qt", "e2e"}),
        ]
        for path, labels in cases:
            with self.subTest(path):
                self.assertEqual(set(mutate.labels_for(path)), labels)
        # Every label a folder names is one the script can run.
        for _, labels in mutate.LABELS_FOR:
            self.assertLessEqual(set(labels), set(mutate.ALL_LABELS))

    def test_the_e2e_label_runs_the_tests_the_tray_stages_run(self):
        # The label runs CTest's tray_e2e; stages 40 to 42 list the same scripts on their own.
        def scripts(path):
            with open(os.path.join(TOP, path), encoding="utf-8") as f:
                return set(re.findall(r"\b(test_\w+\.py)\b", f.read()))
        in_ctest = scripts("tests/e2e/tray/CMakeLists.txt")
        self.assertTrue(in_ctest)
        in_stages = set()
        for stage in ("40-tray-e2e", "41-tray-quality-e2e", "42-tray-history-e2e"):
            in_stages |= scripts(f"scripts/test-stages/{stage}")
        self.assertEqual(in_ctest, in_stages)


if __name__ == "__main__":
    unittest.main()
