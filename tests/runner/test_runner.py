"""mk-run against the router simulator: a session, its results and trace channels, its exit
statuses, arguments taken from the environment or standard input, and the command lines it
refuses before calling anything. The programs and libraries come from the environment
(tests/runner/CMakeLists.txt sets it); MKRUN_PREFIX, when set, is a command the Linux runner
runs under (scripts/old-root.sh ARCH run: inside a Debian 11 root)."""

import os
import shlex
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
sys.path.insert(0, os.path.join(REPO, "tests", "host"))

from simulator import Simulator, free_unused_port  # noqa: E402
from run_host import windows_path  # noqa: E402

SIM_ARGS = ["--admin", "admin", "--admin-password", "pw", "--user", "bob:x", "--cookie", "bob"]


def need(name):
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest("%s is not set (run through ctest)" % name)
    if not os.path.isfile(value):
        raise AssertionError("%s=%s is missing; build it first" % (name, value))
    return value


def lines(data):
    return data.decode("utf-8", "replace").replace("\r\n", "\n").splitlines()


def need_text(name):
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest("%s is not set (run through ctest)" % name)
    return value


def linux_runner():
    return shlex.split(os.environ.get("MKRUN_PREFIX", "")) + [need("MKRUN_LINUX")]


class Run:
    def __init__(self, command, results_file=None, timeout=120, env=None, input=None):
        done = subprocess.run(command, stdin=subprocess.DEVNULL if input is None else None, input=input,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                              env=None if env is None else dict(os.environ, **env))
        self.code = done.returncode
        self.trace = lines(done.stdout)
        self.stderr = lines(done.stderr)
        self.results = None
        if results_file and os.path.exists(results_file):
            with open(results_file, "rb") as f:
                self.results = lines(f.read())

    def __str__(self):
        return "exit %s\n--- results\n%s\n--- stderr\n%s\n--- trace (%d lines)\n%s" % (
            self.code, "\n".join(self.results or []), "\n".join(self.stderr), len(self.trace),
            "\n".join(self.trace[-30:]))


def login(port, password="pw"):
    return ["127.0.0.1", str(port), "admin", password]


class LinuxSession(unittest.TestCase):
    def setUp(self):
        self.runner = linux_runner()
        self.library = need("MKRUN_LINUX_LIB")
        self.sim = Simulator(SIM_ARGS).start()
        self.addCleanup(self.sim.stop)
        self.work = tempfile.TemporaryDirectory(prefix="mk-run-")
        self.addCleanup(self.work.cleanup)

    def run_calls(self, calls, results=True, options=(), env=None, input=None):
        path = os.path.join(self.work.name, "results.txt") if results else None
        options = list(options) + (["--results", path] if results else [])
        return Run(self.runner + options + [self.library] + calls, path, env=env, input=input)

    def test_session_results_in_order_trace_on_stdout(self):
        p = self.sim.port
        run = self.run_calls(["Init"] + login(p) + ["IsUser", "bob", "AddUser", "guest1", "s3cret",
                                                    "IsUser", "guest1", "RemoveUser", "bob", "IsUser", "bob",
                                                    "Close", "Init"] + login(p, "wrong"))
        self.assertEqual(run.code, 4, run)
        self.assertEqual(run.results, ["Init -> true", "IsUser -> true", "AddUser -> true", "IsUser -> true",
                                       "RemoveUser -> true", "IsUser -> false", "Close -> empty", "Init -> false"],
                         run)
        self.assertIn("Logged in successfully.", run.trace, run)
        self.assertFalse([t for t in run.trace if " -> " in t], run)
        self.assertEqual(run.stderr, ["Error: Could not login."], run)
        self.assertIn([b"/ip/hotspot/user/add", b"=name=guest1", b"=password=s3cret"], self.sim.received())

    def test_russian_names_results_on_stderr(self):
        run = self.run_calls(["Инициализация"] + login(self.sim.port) +
                             ["ДобавитьПользователя", "guest2", "", "ПользовательСуществует", "guest2",
                              "УдалитьПользователя", "guest2", "Закрыть"], results=False)
        self.assertEqual(run.code, 0, run)
        self.assertEqual(run.stderr, ["Инициализация -> true", "ДобавитьПользователя -> true",
                                      "ПользовательСуществует -> true", "УдалитьПользователя -> true",
                                      "Закрыть -> empty"], run)
        self.assertIn([b"/ip/hotspot/user/add", b"=name=guest2", b"=password="], self.sim.received())

    def test_port_goes_as_number_only_when_it_is_one(self):
        cases = [  # port word, Init's result, exit status, connections the simulator has seen so far
            (str(self.sim.port), "true", 0, 1),
            ("port%d" % self.sim.port, "false", 4, 1),
        ]
        for port, result, code, connections in cases:
            with self.subTest(port=port):
                run = self.run_calls(["Init", "127.0.0.1", port, "admin", "pw"])
                self.assertEqual(run.code, code, run)
                self.assertEqual(run.results, ["Init -> " + result], run)
                self.assertEqual(self.sim.connections(), connections)

    def test_exit_status_four_when_any_call_answered_false(self):
        p = self.sim.port
        cases = [  # calls, exit status, results
            (["Init"] + login(p) + ["IsUser", "bob"], 0, ["Init -> true", "IsUser -> true"]),
            (["Init"] + login(p, "wrong"), 4, ["Init -> false"]),
            (["Init"] + login(p) + ["IsUser", "nobody", "IsUser", "bob"], 4,
             ["Init -> true", "IsUser -> false", "IsUser -> true"]),
            (["Init", "127.0.0.1", str(free_unused_port()), "admin", "pw", "Close"], 4, ["Init -> false", "Close -> empty"]),
        ]
        for calls, code, results in cases:
            with self.subTest(calls=calls):
                run = self.run_calls(calls)
                self.assertEqual((run.code, run.results), (code, results), run)

    def test_quiet_drops_the_trace_and_keeps_every_result(self):
        for results in (True, False):
            with self.subTest(results_file=results):
                run = self.run_calls(["Init"] + login(self.sim.port) + ["IsUser", "bob"], results=results,
                                     options=["--quiet"])
                self.assertEqual(run.code, 0, run)
                self.assertEqual(run.trace, [], run)
                channel = run.results if results else run.stderr
                self.assertEqual(channel, ["Init -> true", "IsUser -> true"], run)

    def test_arguments_from_the_environment_and_standard_input(self):
        p = self.sim.port
        cases = [  # calls, environment, standard input, results, the added user's password word
            (["Init", "127.0.0.1", str(p), "admin", "@env:MK_TEST_PASSWORD"], {"MK_TEST_PASSWORD": "pw"}, None,
             ["Init -> true"], None),
            (["Init", "127.0.0.1", str(p), "admin", "@env:MK_TEST_PASSWORD"], {"MK_TEST_PASSWORD": "wrong"}, None,
             ["Init -> false"], None),
            (["Init", "127.0.0.1", str(p), "admin", "@-"], None, b"pw\n", ["Init -> true"], None),
            (["Init", "127.0.0.1", str(p), "admin", "@-"], None, b"pw\r\n", ["Init -> true"], None),
            (["Init", "127.0.0.1", str(p), "admin", "@-"], None, b"pw", ["Init -> true"], None),
            (["Init", "127.0.0.1", str(p), "@-", "@-", "AddUser", "guest7", "@-"], None, b"admin\npw\ns3\xc3\xa9\n",
             ["Init -> true", "AddUser -> true"], b"=password=s3\xe9"),  # é read as UTF-8, sent as one byte
            (["Init"] + login(p) + ["AddUser", "guest8", "@@-"], None, None, ["Init -> true", "AddUser -> true"],
             b"=password=@-"),
            (["Init"] + login(p) + ["AddUser", "guest9", ""], None, b"", ["Init -> true", "AddUser -> true"],
             b"=password="),
        ]
        for calls, env, data, results, password in cases:
            with self.subTest(calls=calls, env=env, input=data):
                run = self.run_calls(calls, env=env, input=data)
                self.assertEqual(run.results, results, run)
                if password is not None:
                    name = b"=name=" + calls[calls.index("AddUser") + 1].encode()
                    added = [s for s in self.sim.received() if s[:2] == [b"/ip/hotspot/user/add", name]]
                    self.assertEqual([a[-1] for a in added], [password], added)

    def test_no_method_lists_the_methods(self):
        run = self.run_calls([])
        self.assertEqual(run.code, 0, run)
        self.assertEqual(len(run.results), 1, run)
        self.assertTrue(run.results[0].startswith("methods: Init/Инициализация (4 arguments), Close/Закрыть (none),"),
                        run)
        self.assertEqual(self.sim.connections(), 0)


class LinuxRefusals(unittest.TestCase):
    """Each refused command line: its exit status and message, and that nothing was called."""

    def setUp(self):
        self.runner = linux_runner()
        self.library = need("MKRUN_LINUX_LIB")
        self.sim = Simulator(SIM_ARGS).start()
        self.addCleanup(self.sim.stop)

    def test_refused_command_lines(self):
        lib, init = self.library, ["Init"] + login(self.sim.port)
        cases = [  # arguments, exit status, first line of standard error
            ([], 2, "mk-run: no library given (mk-run --help tells how)"),
            (["--results"], 2, "mk-run: --results needs a file name (mk-run --help tells how)"),
            (["--verbose", lib], 2, "mk-run: unknown option --verbose (mk-run --help tells how)"),
            (["/nonexistent/MK-linux-x64.so"] + init, 3,
             "mk-run: cannot load /nonexistent/MK-linux-x64.so: /nonexistent/MK-linux-x64.so: "
             "cannot open shared object file: No such file or directory"),
            ([__file__] + init, 3, "mk-run: cannot load %s: %s: invalid ELF header" % (__file__, __file__)),
            (["libm.so.6"] + init, 3, "mk-run: libm.so.6 is not an add-in library: it lacks GetClassObject "
                                      "DestroyObject GetClassNames SetPlatformCapabilities Get"),
            ([lib] + init + ["Isuser", "bob"], 2,
             "mk-run: word 6 after the library is no method (it follows Init, which takes 4 arguments; "
             "the word is not shown, as it may be one of them)"),
            ([lib, "Init "] + login(self.sim.port), 2, "mk-run: unknown method \"Init \""),
            ([lib] + init + ["IsUser", "bob", "extra"], 2,
             "mk-run: word 8 after the library is no method (it follows IsUser, which takes 1 argument; "
             "the word is not shown, as it may be one of them)"),
            ([lib, "Close", "IsUser"], 2, "mk-run: IsUser takes 1 argument, but 0 follow it"),
            ([lib, "Close", "Closing"], 2, "mk-run: word 2 after the library is no method (it follows Close, "
                                           "which takes none; the word is not shown, as it may be one of them)"),
            ([lib] + init + ["AddUser", "guest1"], 2, "mk-run: AddUser takes 2 arguments, but 1 follows it"),
            ([lib, "Init", "127.0.0.1"], 2, "mk-run: Init takes 4 arguments, but 1 follows it"),
            ([lib, "УдалитьПользователя"], 2, "mk-run: УдалитьПользователя takes 1 argument, but 0 follow it"),
            ([lib, "Init", "127.0.0.1", str(self.sim.port), "admin", "@env:MK_TEST_UNSET"], 2,
             "mk-run: @env:MK_TEST_UNSET: the environment variable MK_TEST_UNSET is not set"),
            ([lib, "Init", "127.0.0.1", str(self.sim.port), "admin", "@env:"], 2,
             "mk-run: @env:: the environment variable (no name) is not set"),
            ([lib, "Init", "127.0.0.1", str(self.sim.port), "admin", "@-"], 2,
             "mk-run: @-: standard input ended before a line for it"),
        ]
        for arguments, code, message in cases:
            with self.subTest(arguments=arguments):
                run = Run(self.runner + arguments)
                self.assertEqual(run.code, code, run)
                self.assertTrue(run.stderr, run)
                self.assertEqual(run.stderr[0], message, run)
                self.assertEqual(run.trace, [], run)
                self.assertEqual(self.sim.connections(), 0, "a call ran although the command line was refused")

    def test_no_error_shows_an_argument(self):
        """A password typed with a blank in it: neither half, nor the calls' other words, in any message."""
        port = str(self.sim.port)
        secret = ["Init", "127.0.0.1", port, "admin-s3cret", "pa55", "w0rd-half"]
        for arguments in ([self.library] + secret, [self.library] + secret + ["IsUser"],
                          [self.library, "IsUser", "guest-s3cret", "w0rd-half"]):
            with self.subTest(arguments=arguments):
                run = Run(self.runner + arguments)
                self.assertEqual(run.code, 2, run)
                text = "\n".join(run.stderr)
                for word in ("s3cret", "pa55", "w0rd", "127.0.0.1", port):
                    self.assertNotIn(word, text, run)
                self.assertEqual(self.sim.connections(), 0)

    def test_unknown_method_names_every_method(self):
        run = Run(self.runner + [self.library, "Remove"])
        self.assertEqual(run.code, 2, run)
        self.assertEqual(run.stderr[1:], [
            "  the methods: Init/Инициализация (4 arguments), Close/Закрыть (none), "
            "SetCOMPort/УстановитьКомПорт (2 arguments), SendMessage/ОтправитьСообщение (2 arguments), "
            "AddUser/ДобавитьПользователя (2 arguments), RemoveUser/УдалитьПользователя (1 argument), "
            "IsUser/ПользовательСуществует (1 argument)"], run)

    def test_help_on_stdout_with_the_exit_statuses(self):
        run = Run(self.runner + ["--help"])
        self.assertEqual(run.code, 0, run)
        self.assertEqual(run.stderr, [])
        self.assertTrue(run.trace[0].startswith("usage: mk-run "), run)
        statuses = [t.split()[0] for t in run.trace[run.trace.index("exit status:") + 1:] if t[:3].strip()]
        self.assertEqual(statuses, ["0", "1", "2", "3", "4"], run)

    def test_version(self):
        run = Run(self.runner + ["--version"])
        self.assertEqual((run.code, run.trace, run.stderr), (0, ["mk-run " + need_text("MK_VERSION")], []), run)


class WineX86(unittest.TestCase):
    """The Windows runner under Wine: the x86 DLL, a real message box closed by --close-boxes."""

    def setUp(self):
        self.runner = need("MKRUN_WIN_X86")
        self.library = need("MKRUN_WIN_X86_LIB")
        self.sim = Simulator(SIM_ARGS).start()
        self.addCleanup(self.sim.stop)
        self.wine = [os.path.join(REPO, "scripts", "wine-run.sh"), "x86", self.runner]

    def test_session_with_a_failed_init(self):
        p = self.sim.port
        run = Run(self.wine + ["--close-boxes", windows_path(self.library), "Init"] + login(p) +
                  ["IsUser", "bob", "ДобавитьПользователя", "guest1", "s3cret", "IsUser", "guest1",
                   "Init"] + login(p, "wrong"))
        self.assertEqual(run.code, 4, run)
        self.assertEqual(run.stderr, ["Init -> true", "IsUser -> true", "ДобавитьПользователя -> true",
                                      "IsUser -> true", "messagebox Error: Could not login.", "Init -> false"], run)
        self.assertIn("Logged in successfully.", run.trace, run)
        self.assertIn([b"/ip/hotspot/user/add", b"=name=guest1", b"=password=s3cret"], self.sim.received())

    def test_quiet_with_the_password_from_the_environment_and_standard_input(self):
        p = self.sim.port
        run = Run(self.wine + ["--quiet", windows_path(self.library), "Init", "127.0.0.1", str(p), "admin",
                               "@env:MK_TEST_PASSWORD", "AddUser", "guest5", "@-", "IsUser", "nobody"],
                  env={"MK_TEST_PASSWORD": "pw"}, input=b"s3cret\r\n")
        self.assertEqual(run.code, 4, run)
        self.assertEqual(run.stderr, ["Init -> true", "AddUser -> true", "IsUser -> false"], run)
        self.assertEqual(run.trace, [], run)
        self.assertIn([b"/ip/hotspot/user/add", b"=name=guest5", b"=password=s3cret"], self.sim.received())

    def test_version(self):
        run = Run(self.wine + ["--version"])
        self.assertEqual((run.code, run.trace), (0, ["mk-run " + need_text("MK_VERSION")]), run)

    def test_a_dll_of_the_other_bitness(self):
        other = need("MKRUN_WIN_X64_LIB")
        run = Run(self.wine + [windows_path(other), "IsUser", "bob"])
        self.assertEqual(run.code, 3, run)
        self.assertEqual(run.stderr, ["mk-run: cannot load %s: Windows error 193 (not a DLL of this runner's "
                                      "bitness: mk-run-win-x86.exe loads MK-windows-x86.dll, mk-run-win-x64.exe "
                                      "MK-windows-x64.dll)" % windows_path(other)], run)


if __name__ == "__main__":
    unittest.main()
