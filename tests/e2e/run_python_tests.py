"""Runs the given unittest files and ends with the line "N passed, M failed"."""

import os
import sys
import unittest


def main(paths):
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    # While working on one test: TW_TEST_PATTERN=*Name* runs only the tests it matches.
    if os.environ.get("TW_TEST_PATTERN"):
        loader.testNamePatterns = [os.environ["TW_TEST_PATTERN"]]
    for path in paths:
        directory, name = os.path.split(os.path.abspath(path))
        sys.path.insert(0, directory)
        suite.addTests(loader.loadTestsFromName(os.path.splitext(name)[0]))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    # A test whose subtests fail is listed once for each: count tests, not failures.
    failed = len({id(getattr(test, "test_case", test))
                  for test, _ in result.failures + result.errors}) + \
        len(result.unexpectedSuccesses)
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 0 if failed == 0 and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
