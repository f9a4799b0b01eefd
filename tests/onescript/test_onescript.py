#!/usr/bin/env python3
"""MK under a real 1C-language host: OneScript 1.9 runs .os scripts against the router simulator.
Each case checks the script's answers, what reached the simulator, the trace on standard output
and the notice on standard error.

    test_onescript.py Example        one suite: Example, Attach, Methods, Router, Life

Example runs examples/HotspotGuests.os as shipped; the other suites run scripts made here from
the prelude in oscript.py and a body of the case's own.
"""

import concurrent.futures
import os
import re
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import oscript  # noqa: E402
from oscript import raises  # noqa: E402

sys.path.insert(0, os.path.join(oscript.REPO, "tests", "support"))
import simulator  # noqa: E402
import test_certs  # noqa: E402

EXAMPLE = os.path.join(oscript.REPO, "examples", "HotspotGuests.os")
LIBRARY = os.environ.get("MK_LIBRARY", "")
PACKAGE = os.environ.get("MK_PACKAGE", "")
# The trace line of a port given as a String. Only its start is compared: the rest says what was
# given instead ("(the port) is a string, not a number").
REFUSED_PORT = r"Init refused: parameter 2\b.*"
ATTACH = 'ПодключитьВнешнююКомпоненту(Библиотека, "MikroTik", ТипВнешнейКомпоненты.Native);\n'
CONNECT = ATTACH + 'Роутер = Новый("AddIn.MikroTik.CAddInNative");\nОтвет(Роутер.Init(Адрес, Порт, "admin", ""));\n'
# What RemoveUser sends for a name with only a user entry (*1).
REMOVED_ENTRY_ONLY = ["/ip/hotspot/user/print", "/ip/hotspot/user/remove =.id=*1", "/ip/hotspot/cookie/print",
                      "/ip/hotspot/active/print"]
PARALLEL = 4  # cases of a suite run at once: most of a case's time is the component's fixed waits


class Case:
    """One script run and what it must show. answers: the script's answer lines, exactly (an
    item ending in "..." is a prefix); says: lines its standard output holds (says_part: texts
    some line holds); sent: the sentences outside the login, exactly; trace: lines the trace
    holds; trace_count: {line: how many times the trace holds it}; trace_match: regular
    expressions some trace line matches whole; stderr: standard error, exactly; held: (accepted,
    closed) connections while the script waits in Задержать(); tmp_left: the files the run
    leaves in its temporary directory (each a copy of the x86_64 library)."""

    def __init__(self, name, body=None, script=None, args=(), sim=(), env=None, lang="C.UTF-8", address=None,
                 answers=None, says=(), says_part=(), sent=None, trace=(), trace_count=None, trace_match=(),
                 no_trace=False, stderr=(), status=0, connections=None, held=None, tmp_left=0):
        self.name, self.body, self.script, self.args, self.sim = name, body, script, list(args), list(sim)
        self.env, self.lang, self.address = dict(env or {}), lang, address
        self.answers, self.says, self.says_part, self.sent = answers, list(says), list(says_part), sent
        self.trace, self.trace_count = list(trace), dict(trace_count or {})
        self.trace_match, self.no_trace = list(trace_match), no_trace
        self.stderr, self.status, self.connections, self.held, self.tmp_left = (
            list(stderr), status, connections, held, tmp_left)


def run_case(case, folder):
    script = case.script
    if script is None:
        script = os.path.join(folder, re.sub(r"\W+", "_", case.name) + ".os")
        with open(script, "w", encoding="utf-8") as f:
            f.write(oscript.with_prelude(case.body))
    env = {"MK_LIBRARY": LIBRARY, "MK_PACKAGE": PACKAGE}
    env.update(case.env)
    closes = case.held[1] if case.held else 0
    return oscript.run_script(script, case.args, case.sim, env, case.lang, closes, case.address)


def answers_match(expected, got):
    return len(expected) == len(got) and all(
        g.startswith(e[:-3]) if e.endswith("...") else g == e for e, g in zip(expected, got))


def is_x86_64_library(head):
    return head[:4] == b"\x7fELF" and len(head) >= 20 and struct.unpack("<H", head[18:20])[0] == 62


def problems_of(case, run):
    found = []
    if run.returncode != case.status:
        found.append("exit status %s, wanted %s" % (run.returncode, case.status))
    if case.answers is not None and not answers_match(case.answers, run.answers):
        found.append("answers %r, wanted %r" % (run.answers, case.answers))
    found += ["standard output lacks %r" % line for line in case.says if line not in run.trace]
    found += ["no line of standard output holds %r" % part for part in case.says_part
              if not any(part in line for line in run.stdout)]
    if case.sent is not None and run.sent != case.sent:
        found.append("the router got %r, wanted %r" % (run.sent, case.sent))
    found += ["the trace lacks %r" % line for line in case.trace if line not in run.trace]
    found += ["the trace holds %r %d times, wanted %d" % (line, run.trace.count(line), n)
              for line, n in case.trace_count.items() if run.trace.count(line) != n]
    found += ["no trace line matches %r" % pattern for pattern in case.trace_match
              if not any(re.fullmatch(pattern, line) for line in run.trace)]
    if case.no_trace and run.trace:
        found.append("a trace where none was wanted")
    if run.stderr != case.stderr:
        found.append("standard error %r, wanted %r" % (run.stderr, case.stderr))
    if case.connections is not None and run.connections != case.connections:
        found.append("%d connections, wanted %d" % (run.connections, case.connections))
    if run.closed != run.connections:
        found.append("%d of %d connections still open after the process ended" % (
            run.connections - run.closed, run.connections))
    if case.held is not None and run.held != case.held:
        found.append("while held: (accepted, closed) %r, wanted %r" % (run.held, case.held))
    if len(run.tmp_files) != case.tmp_left or not all(is_x86_64_library(head) for _, head in run.tmp_files):
        found.append("left %r in the temporary directory, wanted %d copies of the library" % (
            run.tmp_files, case.tmp_left))
    return found


class Suite(unittest.TestCase):
    """Runs the cases of CASES, a few at a time, and checks each as a subtest."""

    CASES = ()

    @classmethod
    def cases(cls):
        return cls.CASES

    def test_cases(self):
        self.assertTrue(os.path.isfile(os.path.join(oscript.BUILT, "oscript.exe")),
                        "no interpreter in %s: the onescript.build test makes it" % oscript.BUILT)
        cases = self.cases()
        with tempfile.TemporaryDirectory(prefix="mk-os-cases-") as folder, \
                concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
            runs = list(pool.map(lambda case: run_case(case, folder), cases))
        for case, run in zip(cases, runs):
            with self.subTest(case=case.name):
                found = problems_of(case, run)
                if found:
                    self.fail("\n".join(found) + "\n" + run.report())


def example(name, args, **checks):
    env = {"MK_ROUTER": "{host}", "MK_ROUTER_PORT": "{port}"}
    env.update(checks.pop("env", {}))
    return Case(name, script=EXAMPLE, args=args, env=env, **checks)


class Example(Suite):
    """examples/HotspotGuests.os exactly as shipped: give and end a guest's access."""

    CASES = [
        example("give: a new guest", ["give", "guest1", "s3cret"], sim=["--user", "bob:pw"],
                says=["Guest guest1 added"], trace=["Logged in successfully."], connections=1,
                sent=["/ip/hotspot/user/print", "/ip/hotspot/user/add =name=guest1 =password=s3cret"]),
        example("give: the package as MK_LIBRARY", ["give", "guest1", "s3cret"], env={"MK_LIBRARY": PACKAGE},
                says=["Guest guest1 added"], tmp_left=1,
                sent=["/ip/hotspot/user/print", "/ip/hotspot/user/add =name=guest1 =password=s3cret"]),
        example("give: a guest who has access", ["give", "bob", "pw"], sim=["--user", "bob:pw"],
                says=["Guest bob already has access"], sent=["/ip/hotspot/user/print"]),
        example("end: the user, its cookie and its two sessions",
                ["end", "guest1"], sim=["--user", "guest1:pw", "--cookie", "guest1", "--session", "guest1",
                                        "--session", "guest1@hotspot2"],
                says=["Access of guest1 ended"],
                sent=["/ip/hotspot/user/print", "/ip/hotspot/user/remove =.id=*1", "/ip/hotspot/cookie/print",
                      "/ip/hotspot/cookie/remove =.id=*1", "/ip/hotspot/active/print",
                      "/ip/hotspot/active/remove =.id=*1", "/ip/hotspot/active/remove =.id=*2"]),
        example("end: nobody of that name", ["end", "nobody"], says=["No user, cookie or session named nobody"],
                status=1, sent=["/ip/hotspot/user/print", "/ip/hotspot/cookie/print", "/ip/hotspot/active/print"]),
        example("a wrong administrator password", ["give", "guest1", "pw"], env={"MK_ADMIN_PASSWORD": "wrong"},
                says=["The router did not accept the connection"], stderr=["Error: Could not login."], status=1,
                sent=[]),
        example("nothing listens on MK_ROUTER_PORT", ["end", "guest1"],
                env={"MK_ROUTER_PORT": str(simulator.free_unused_port())},
                stderr=["Connection problem: Connection refused", "Error: Could not connect."],
                status=1, connections=0),
        example("no library at MK_LIBRARY", ["end", "guest1"], env={"MK_LIBRARY": "/nonexistent/MK-linux-x64.so"},
                says_part=["Could not attach the MK library /nonexistent/MK-linux-x64.so"],
                status=1, connections=0),
        example("no command", [], says=["usage: oscript HotspotGuests.os give NAME PASSWORD | end NAME"], status=1,
                connections=0),
    ]


class Attach(Suite):
    """ПодключитьВнешнююКомпоненту from the library file and from the package, then Новый."""

    MADE = ('Роутер = Новый("AddIn.MikroTik.CAddInNative");\nОтвет(Строка(ТипЗнч(Роутер)));\n'
            'Ответ(Роутер.Init(Адрес, Порт, "admin", ""));\nОтвет(Роутер.AddUser("guest1", "pw"));\n')
    ADDED = ["/ip/hotspot/user/add =name=guest1 =password=pw"]

    CASES = [
        Case("the library file", 'Ответ(ПодключитьВнешнююКомпоненту(Библиотека, "MikroTik", '
             'ТипВнешнейКомпоненты.Native));\n' + MADE, answers=["True", "AddIn.MikroTik.CAddInNative", "True", "True"],
             sent=ADDED, trace=["Logged in successfully."]),
        # OneScript picks the package's library by the system's bitness and loads a copy of it from
        # the temporary directory, which it does not remove when the process ends.
        Case("the package", 'Ответ(ПодключитьВнешнююКомпоненту(Пакет, "MikroTik", ТипВнешнейКомпоненты.Native));\n'
             + MADE, answers=["True", "AddIn.MikroTik.CAddInNative", "True", "True"], sent=ADDED,
             trace=["Logged in successfully."], tmp_left=1),
        # A failed attach says nothing; the error comes at Новый.
        Case("a file that is not there",
             'Ответ(ПодключитьВнешнююКомпоненту(Библиотека + ".missing", "MikroTik", ТипВнешнейКомпоненты.Native));\n'
             + raises('Роутер = Новый("AddIn.MikroTik.CAddInNative")') + raises('Ответ(Тип("AddIn.MikroTik.CAddInNative"))'),
             answers=["False", "raised: Конструктор не найден (AddIn.MikroTik.CAddInNative)",
                      "raised: Тип не зарегистрирован (AddIn.MikroTik.CAddInNative)"], no_trace=True,
             connections=0),
        # The identifier must be spelled as attached; the class name in any letter case; the
        # platform's name (after the extension, MK) is no type here.
        Case("names in Новый", ATTACH + raises('Роутер = Новый("AddIn.mikrotik.CAddInNative")')
             + raises('Роутер = Новый("AddIn.MikroTik.MK")')
             + 'Роутер = Новый("AddIn.MikroTik.caddinnative");\nОтвет(Роутер.Init(Адрес, Порт, "admin", ""));\n',
             answers=["raised: Внешнее исключение (System.NotImplementedException)...",
                      "raised: Конструктор не найден (AddIn.MikroTik.MK)", "True"], connections=1, sent=[],
             trace=["Logged in successfully."]),
        # The same identifier attached again answers False (the first attach holds); another
        # identifier for the same file is a second registration.
        Case("attached twice", 'Ответ(ПодключитьВнешнююКомпоненту(Библиотека, "MikroTik", ТипВнешнейКомпоненты.Native));\n'
             'Ответ(ПодключитьВнешнююКомпоненту(Библиотека, "MikroTik", ТипВнешнейКомпоненты.Native));\n'
             'Ответ(ПодключитьВнешнююКомпоненту(Библиотека, "Second", ТипВнешнейКомпоненты.Native));\n'
             'Роутер = Новый("AddIn.Second.CAddInNative");\nОтвет(Роутер.Init(Адрес, Порт, "admin", ""));\n',
             answers=["True", "False", "True", "True"], connections=1, sent=[], trace=["Logged in successfully."]),
    ]


# The seven methods by their English and by their Russian names.
NAMES = {
    "English": dict(Init="Init", Close="Close", SetCOMPort="SetCOMPort", SendMessage="SendMessage",
                    AddUser="AddUser", RemoveUser="RemoveUser", IsUser="IsUser"),
    "Russian": dict(Init="Инициализация", Close="Закрыть", SetCOMPort="УстановитьКомПорт",
                    SendMessage="ОтправитьСообщение", AddUser="ДобавитьПользователя",
                    RemoveUser="УдалитьПользователя", IsUser="ПользовательСуществует"),
}

# Every method as a statement, then every method in an expression (the second Init replaces the
# first connection).
EVERY_METHOD = ATTACH + """Роутер = Новый("AddIn.MikroTik.CAddInNative");
Роутер.{Init}(Адрес, Порт, "admin", "");
Роутер.{AddUser}("guest1", "pw1");
Роутер.{IsUser}("guest1");
Роутер.{RemoveUser}("guest1");
Роутер.{Close}();
Роутер.{SetCOMPort}(1, 2);
Роутер.{SendMessage}("a", "b");
Ответ(Роутер.{Init}(Адрес, Порт, "admin", ""));
Ответ(Роутер.{AddUser}("guest2", "pw2"));
Ответ(Роутер.{IsUser}("guest2"));
Ответ(Роутер.{RemoveUser}("guest2"));
Ответ(Роутер.{Close}());
Ответ(Роутер.{SetCOMPort}(1, 2));
Ответ(Роутер.{SendMessage}("a", "b"));
"""


class Methods(Suite):
    """The fourteen names, as statements and in expressions; what the host raises; wrong types."""

    @classmethod
    def cases(cls):
        every = [Case("every method by its %s name" % language, EVERY_METHOD.format(**names),
                      answers=["True", "True", "True", "True", "Undefined", "Undefined", "Undefined"],
                      sent=["/ip/hotspot/user/add =name=guest1 =password=pw1", "/ip/hotspot/user/print"]
                      + REMOVED_ENTRY_ONLY
                      + ["/ip/hotspot/user/add =name=guest2 =password=pw2", "/ip/hotspot/user/print"]
                      + [s.replace("*1", "*2") for s in REMOVED_ENTRY_ONLY], connections=2,
                      trace_count={"Logged in successfully.": 2, "Closing socket": 1})
                 for language, names in NAMES.items()]
        return every + [
            # The host raises before the component is called: nothing reaches the router, and the
            # connection stays usable.
            Case("another letter case, a missing argument", CONNECT
                 + raises('Роутер.init(Адрес, Порт, "admin", "")')
                 + raises('Ответ(Роутер.иНИЦИАЛИЗАЦИЯ(Адрес, Порт, "admin", ""))')
                 + raises('Роутер.addUser("guest1", "pw")')
                 + raises('Роутер.Init(Адрес, Порт, "admin")')
                 + raises('Ответ(Роутер.ДобавитьПользователя("guest1"))')
                 + raises('Роутер.IsUser()')
                 + 'Ответ(Роутер.AddUser("guest1", "pw"));\n',
                 answers=["True", "raised: Метод объекта не обнаружен (init)",
                          "raised: Метод объекта не обнаружен (иНИЦИАЛИЗАЦИЯ)",
                          "raised: Метод объекта не обнаружен (addUser)"]
                 + ["raised: Недостаточно фактических параметров"] * 3 + ["True"],
                 sent=["/ip/hotspot/user/add =name=guest1 =password=pw"], connections=1,
                 trace_count={"Logged in successfully.": 1}),
            # A wrong type reaches the component, which answers False, sends nothing and keeps the
            # connection it has.
            Case("a wrong type", ATTACH + 'Роутер = Новый("AddIn.MikroTik.CAddInNative");\n'
                 'Ответ(Роутер.Init(Адрес, Строка(Порт), "admin", ""));\n'
                 'Ответ(Роутер.Init(Адрес, Порт, "admin", ""));\n'
                 'Ответ(Роутер.AddUser("guest1", 5));\nОтвет(Роутер.RemoveUser(1));\n'
                 'Ответ(Роутер.AddUser("guest1", "pw"));\n',
                 answers=["False", "True", "False", "False", "True"], trace_match=[REFUSED_PORT],
                 sent=["/ip/hotspot/user/add =name=guest1 =password=pw"], connections=1,
                 trace_count={"Logged in successfully.": 1}),
        ]


def colons(hex_text):
    return ":".join(hex_text[i:i + 2] for i in range(0, len(hex_text), 2))


GUEST_RU = "Гость".encode("cp1251").decode("latin-1")  # the name as the router gets it: code page 1251


class Router(Suite):
    """What reaches the router: a guest taken back, TLS, a Cyrillic name, a refused login."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="mk-os-certs-")
        cls.certificates = test_certs.make(cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def cases(cls):
        good = cls.certificates["good"]
        tls = ["--tls", good["cert"], good["key"]]
        pinned = "tls://127.0.0.1#sha256=" + colons(good["sha256"])
        other_pin = "tls://127.0.0.1#sha256=" + cls.certificates["self"]["sha256"]
        add_then_remove = CONNECT + 'Ответ(Роутер.AddUser("guest1", "pw"));\n'
        return [
            Case("RemoveUser: a guest with a cookie and two sessions", CONNECT + 'Ответ(Роутер.RemoveUser("guest1"));\n',
                 sim=["--user", "bob:pw", "--user", "guest1:pw", "--cookie", "guest1", "--session", "guest1",
                      "--session", "bob", "--session", "guest1@hotspot2"],
                 answers=["True", "True"], trace=["Logged in successfully."],
                 sent=["/ip/hotspot/user/print", "/ip/hotspot/user/remove =.id=*2", "/ip/hotspot/cookie/print",
                       "/ip/hotspot/cookie/remove =.id=*1", "/ip/hotspot/active/print",
                       "/ip/hotspot/active/remove =.id=*1", "/ip/hotspot/active/remove =.id=*3"]),
            Case("tls:// with a pinned fingerprint", add_then_remove, sim=tls, address=pinned,
                 answers=["True", "True"], sent=["/ip/hotspot/user/add =name=guest1 =password=pw"],
                 trace_match=[r"TLS TLSv.* certificate SHA-256 " + colons(good["sha256"])],
                 trace=["Logged in successfully."]),
            Case("tls:// with another certificate's fingerprint", add_then_remove, sim=tls, address=other_pin,
                 answers=["False", "False"], sent=[], stderr=["Error: Could not connect."],
                 trace_match=[r"TLS handshake failed: .*"]),
            Case("a Cyrillic name under ru_RU.UTF-8", CONNECT + 'Ответ(Роутер.AddUser("Гость", "pw"));\n'
                 'Ответ(Роутер.RemoveUser("Гость"));\n', lang="ru_RU.UTF-8", answers=["True", "True", "True"],
                 trace=["Logged in successfully."],
                 sent=["/ip/hotspot/user/add =name=%s =password=pw" % GUEST_RU] + REMOVED_ENTRY_ONLY),
            Case("a Cyrillic name under C.UTF-8", CONNECT + 'Ответ(Роутер.AddUser("Гость", "pw"));\n',
                 answers=["True", "False"], sent=[],
                 trace=["AddUser refused: code page 1252 cannot hold the user name exactly"]),
            Case("a wrong password", ATTACH + 'Роутер = Новый("AddIn.MikroTik.CAddInNative");\n'
                 'Ответ(Роутер.Init(Адрес, Порт, "admin", "wrong"));\nОтвет(Роутер.AddUser("guest1", "pw"));\n',
                 answers=["False", "False"], sent=[], stderr=["Error: Could not login."],
                 trace_count={"Logged in successfully.": 0}),
        ]


# Makes an object per request, each dropped after its call.
PER_REQUEST = ATTACH + """Для Номер = 1 По 5 Цикл
	Роутер = Новый("AddIn.MikroTik.CAddInNative");
	Роутер.Init(Адрес, Порт, "admin", "");
	Ответ(Роутер.AddUser("guest" + Номер, "pw"));
	Роутер = Неопределено;
КонецЦикла;
Задержать();
"""


def session_life(name, body, opened, closed, **checks):
    """A case whose script holds with `opened` router connections made and `closed` of them
    closed: so many logins and closes in the trace too."""
    return Case(name, body, held=(opened, closed), connections=opened,
                trace_count={"Logged in successfully.": opened, "Closing socket": closed}, **checks)


ADDED_FIVE = ["/ip/hotspot/user/add =name=guest%d =password=pw" % n for n in range(1, 6)]


class Life(Suite):
    """The router session lives as long as OneScript keeps the object: until the process ends."""

    CASES = [
        session_life("the variable dropped", CONNECT + "Роутер = Неопределено;\nЗадержать();\n", 1, 0,
                     answers=["True"], sent=[]),
        # In 1.9 ОсвободитьОбъект leaves an add-in object as it is: it goes on working.
        session_life("ОсвободитьОбъект", CONNECT + 'ОсвободитьОбъект(Роутер);\nОтвет(Роутер.AddUser("guest1", "pw"));\n'
                     "Роутер = Неопределено;\nЗадержать();\n", 1, 0, answers=["True", "True"],
                     sent=["/ip/hotspot/user/add =name=guest1 =password=pw"]),
        session_life("the variable dropped, then a garbage collection", CONNECT
                     + "Роутер = Неопределено;\nВыполнитьСборкуМусора();\nЗадержать();\n", 1, 0, answers=["True"],
                     sent=[]),
        # A session per request: on RouterOS 7 these fill the API service's max-sessions.
        session_life("an object per request", PER_REQUEST, 5, 0, answers=["True"] * 5, sent=ADDED_FIVE),
        session_life("one object for every request", CONNECT + """Для Номер = 1 По 5 Цикл
	Роутер.AddUser("guest" + Номер, "pw");
КонецЦикла;
Задержать();
""", 1, 0, answers=["True"], sent=ADDED_FIVE),
        # Init again on the one object closes the connection before: the closes are seen at once.
        session_life("Init again on the one object", CONNECT + """Для Номер = 1 По 2 Цикл
	Ответ(Роутер.Init(Адрес, Порт, "admin", ""));
КонецЦикла;
Задержать();
""", 3, 2, answers=["True"] * 3, sent=[]),
    ]


if __name__ == "__main__":
    reason = oscript.absent_reason()
    if reason:
        print("SKIPPED: " + reason)
        sys.exit(oscript.SKIPPED)
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
