"""The host's command language catches what it should: a host that passes a wrong script
would hide every fault of the library. Runs the Linux host, and the x86 Windows host under
Wine for what depends on the Windows side (command line, UTF-16 paths, threads)."""

import os
import shutil
import tempfile
import unittest

import run_host

NATIVE = os.environ.get("MKHOST_NATIVE", "")
NATIVE_LIB = os.environ.get("MKHOST_NATIVE_LIB", "")
WIN_X86 = os.environ.get("MKHOST_WIN_X86", "")
WIN_X86_LIB = os.environ.get("MKHOST_WIN_X86_LIB", "")


def native(text):
    return run_host.run_script("native", NATIVE, NATIVE_LIB, text)


class Outcomes(unittest.TestCase):
    """Exit codes and reports: 0 passed, 1 a check failed, 2 the script or library is wrong."""

    CASES = [
        # (script, exit code, last output line)
        ("create\nexpect result nonzero, object new\n", 0, "result nonzero, object new"),
        ("create\nexpect result 0, object new\necho not reached\n", 1,
         'FAILED line 2: expected "result 0, object new" but the last line is "result nonzero, object new"'),
        ("create\nexpect-start result 0\n", 1,
         'FAILED line 2: expected a line starting "result 0" but the last line is "result nonzero, object new"'),
        ("create\ninit\nexpect-output result nonzero, object new\n", 1,
         'FAILED line 3: no line "result nonzero, object new" while the last command ran'),
        ("echo x\ntook >= 1000\n", 1, "FAILED line 2: took 0 ms, wanted >= 1000 ms"),
        ("frobnicate 1\n", 2, "ERROR line 1: unknown command frobnicate"),
        ('findmethod "Init\n', 2, "ERROR line 1: unterminated quote"),
        ("findmethod \\u04\n", 2, "ERROR line 1: \\u needs four hex digits"),
        ("findmethod Init\n", 2, "ERROR line 1: no object in slot 0 (create one first)"),
        ("create\ncall IsUser i:x\n", 2, "ERROR line 2: not an integer: i:x"),
        ("create\ncall IsUser len:4:bob\n", 2,
         "ERROR line 2: len:N:TEXT needs N from 0 to the length of TEXT: len:4:bob"),
        ("create\ncall IsUser len:3\n", 2, "ERROR line 2: len:N:TEXT needs N from 0 to the length of TEXT: len:3"),
        ("create\ncall IsUser nullstr:-1\n", 2, "ERROR line 2: not a length: nullstr:-1"),
        ("thread\ncreate\n", 2, "ERROR line 2: thread without end"),
        ("thread\nend\n", 2, "ERROR line 2: thread blocks without join"),
        ("create\ncall NoSuchMethod\n", 0, 'no method "NoSuchMethod"'),
    ]

    def test_outcomes(self):
        for script, code, last in self.CASES:
            with self.subTest(script=script):
                run = native(script)
                self.assertEqual(run.returncode, code, run.report())
                self.assertEqual(run.output[-1], last, run.report())

    def test_failed_check_in_a_thread_fails_the_run(self):
        run = native("create\nthread\nfindmethod Init\nexpect long 1\nend\njoin\n")
        self.assertEqual(run.returncode, 1, run.report())
        self.assertIn('thread 1: FAILED line 4: expected "long 1" but the last line is "long 0"', run.output)

    def test_words_escapes_and_line_endings(self):
        # quotes, \u escapes, \s, a byte-order mark and CRLF lines all reach the component as meant
        script = ("\ufeffcreate\r\nfindmethod \\u0418\\u043D\\u0438\\u0446\\u0438\\u0430\\u043B\\u0438\\u0437"
                  "\\u0430\\u0446\\u0438\\u044F\r\nexpect long 0\r\nfindmethod \"Init\"\r\nexpect long 0\r\n"
                  "findmethod Init\\s\r\nexpect long -1\r\nfindmethod I\"ni\"t\r\nexpect long 0\r\n")
        run = native(script)
        self.assertEqual(run.returncode, 0, run.report())

    def test_library_problems(self):
        run = run_host.run_script("native", NATIVE, "/nonexistent/MK.so", "create\n")
        self.assertTrue(any("is missing" in f for f in run.failures), run.report())
        libm = "/lib/x86_64-linux-gnu/libm.so.6"
        run = run_host.run_script("native", NATIVE, libm, "create\n")
        self.assertEqual(run.returncode, 2, run.report())
        self.assertEqual(run.output, ["ERROR: an export is missing; found exports"])


class Driver(unittest.TestCase):
    """The driver's own checks fail a run the host passed."""

    def test_trace_and_stderr_checks(self):
        run = native("create\ntrace-has no such line\nstderr-start nothing\n")
        self.assertEqual(run.returncode, 0, run.report())
        self.assertEqual(run.failures, ["no trace line 'no such line'", "no stderr line starting 'nothing'"])

    def test_free_port_is_substituted(self):
        run = native("echo {free_port}\n")
        self.assertTrue(run.output[0].isdigit(), run.report())


class WindowsHost(unittest.TestCase):
    def test_library_path_with_blanks_and_cyrillic(self):
        # the command line is split as the Microsoft runtime does, the path reaches LoadLibraryW
        with tempfile.TemporaryDirectory(prefix="mk host ") as folder:
            strange = os.path.join(folder, "Внешняя компонента")
            os.mkdir(strange)
            library = os.path.join(strange, "MK x86.dll")
            shutil.copy(WIN_X86_LIB, library)
            run = run_host.run_script("wine-x86", WIN_X86, library,
                                      "create\nexpect result nonzero, object new\nfindmethod ПользовательСуществует\n"
                                      "expect long 6\ndestroy\nexpect long 0, object null\n")
            self.assertEqual(run.returncode, 0, run.report())

    def test_failed_check_exits_1_under_wine(self):
        run = run_host.run_script("wine-x86", WIN_X86, WIN_X86_LIB, "create\nexpect long 5\n")
        self.assertEqual(run.returncode, 1, run.report())
        self.assertEqual(run.output[-1],
                         'FAILED line 2: expected "long 5" but the last line is "result nonzero, object new"')


if __name__ == "__main__":
    unittest.main()
