"""Runs a .os script under the OneScript interpreter this test run built (build/onescript, from
the sources in ../shared/onescript beside the repository), against the router simulator.

    run = run_script(path, ["give", "guest1", "pw"], sim_args=["--user", "bob:pw"])
    run.returncode, run.answers, run.trace, run.stderr, run.sent, run.connections

A script says what it found with `Сообщить("answer: ...")` lines (the prelude's `Ответ`); every
other line of standard output is the add-in's trace (or the script's own messages). A script that
calls `Задержать()` stops there until the driver has looked at the simulator's connections.
"""

import os
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))

from simulator import Simulator  # noqa: E402

SOURCES = os.path.join(REPO, "..", "shared", "onescript")
BUILT = os.environ.get("MK_ONESCRIPT", os.path.join(REPO, "build", "onescript"))
SKIPPED = 77
ANSWER = "answer: "
HOLDING = ANSWER + "holding"
TIMEOUT = 60  # seconds a script may run: far more than any case needs, so a hang fails instead of stalling

# The helpers every generated script starts with. Ответ prints a value as the tests compare it;
# Задержать lets the driver count the router's connections while the process still lives.
PRELUDE = """\
Функция Показ(Значение)
	Если ТипЗнч(Значение) = Тип("Булево") Тогда
		Возврат ?(Значение, "True", "False");
	ИначеЕсли ТипЗнч(Значение) = Тип("Неопределено") Тогда
		Возврат "Undefined";
	ИначеЕсли ТипЗнч(Значение) = Тип("Строка") Тогда
		Возврат Значение;
	КонецЕсли;
	Возврат Строка(ТипЗнч(Значение)) + " " + Строка(Значение);
КонецФункции

Процедура Ответ(Значение)
	Сообщить("answer: " + Показ(Значение));
КонецПроцедуры

Процедура Задержать()
	Сообщить("answer: holding");
	Консоль.ПрочитатьСтроку();
КонецПроцедуры

Библиотека = ПолучитьПеременнуюСреды("MK_LIBRARY");
Пакет = ПолучитьПеременнуюСреды("MK_PACKAGE");
Адрес = ПолучитьПеременнуюСреды("MK_ADDRESS");
Порт = Число(ПолучитьПеременнуюСреды("MK_PORT"));
"""


def absent_reason():
    """Why the group cannot run here, or None."""
    if not os.path.isfile(os.path.join(SOURCES, "build.sh")):
        return "../shared/onescript (the OneScript sources) is absent beside the repository"
    return None


def raises(statement):
    """A statement the case expects to raise: its answer is `raised: <the error's short text>`."""
    return ("Попытка\n\t%s;\n\tОтвет(\"no exception\");\nИсключение\n"
            "\tСообщить(\"answer: raised: \" + КраткоеПредставлениеОшибки(ИнформацияОбОшибке()));\n"
            "КонецПопытки;\n" % statement)


def with_prelude(body):
    return PRELUDE + "\n" + body


class Run:
    def __init__(self):
        self.returncode = None
        self.stdout = []  # every line of standard output
        self.answers = []  # the script's answer lines, without the prefix
        self.trace = []  # the other lines: the add-in's trace and the script's own messages
        self.stderr = []
        self.received = []  # every sentence the simulator received, words as text (latin-1)
        self.connections = 0  # the connections the simulator accepted
        self.closed = 0  # of them, those closed by the time the process had ended
        self.held = None  # (accepted, closed) while the script was held, if it was
        self.tmp_files = []  # what the run left in its own temporary directory: (name, first 20 bytes)

    @property
    def sent(self):
        """The sentences outside the login, each as its words joined by blanks."""
        return [" ".join(words) for words in self.received if words[0] != "/login"]

    def report(self):
        parts = ["--- exit status %s" % self.returncode, "--- standard output"] + self.stdout
        parts += ["--- standard error"] + self.stderr
        parts += ["--- simulator received (%d connections, %d closed)" % (self.connections, self.closed)]
        parts += [" ".join(words) for words in self.received]
        if self.held is not None:
            parts.append("--- while held: %d accepted, %d closed" % self.held)
        if self.tmp_files:
            parts += ["--- left in the temporary directory"] + ["%s %r" % f for f in self.tmp_files]
        return "\n".join(parts)


def _lines(data):
    text = data.decode("utf-8", "replace")
    return text.split("\n")[:-1] if text.endswith("\n") else (text.split("\n") if text else [])


def _held_counts(sim, closes_expected):
    """(accepted, closed) while the script waits: the expected closes are waited for, then a
    little longer, so that a close made before the hold is counted even on a loaded machine."""
    sim.wait_for(lambda: sim.closed_connections() >= closes_expected, 5.0)
    sim.wait_for(lambda: sim.closed_connections() > closes_expected, 0.3)
    return sim.connections(), sim.closed_connections()


def run_script(script, args=(), sim_args=(), env=None, lang="C.UTF-8", closes_while_held=0, address=None):
    """Runs the script (a path) with the simulator started from sim_args. env adds variables, in
    whose values {host} and {port} are the simulator's (MK_ADDRESS and MK_PORT are set to them, or
    MK_ADDRESS to address); lang is the locale the interpreter runs under; closes_while_held the
    connections the case expects closed by the time the script waits in Задержать()."""
    run = Run()
    with Simulator(list(sim_args)) as sim, tempfile.TemporaryDirectory(prefix="mk-oscript-") as tmp:
        child = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANGUAGE"}
        child.update({"LANG": lang, "TMPDIR": tmp, "MK_PORT": str(sim.port),
                      "MK_ADDRESS": address or sim.host})
        child.update({k: v.replace("{host}", sim.host).replace("{port}", str(sim.port)) for k, v in (env or {}).items()})
        with tempfile.TemporaryFile() as err:
            process = subprocess.Popen(["mono", os.path.join(BUILT, "oscript.exe"), script] + list(args),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err, env=child)
            held = threading.Event()
            out = []

            def read():
                for raw in process.stdout:
                    line = raw.rstrip(b"\n")
                    out.append(line)
                    if line == HOLDING.encode():
                        held.set()
                held.set()

            reader = threading.Thread(target=read, daemon=True)
            reader.start()
            try:
                held.wait(TIMEOUT)
                if process.poll() is None and out and out[-1] == HOLDING.encode():
                    run.held = _held_counts(sim, closes_while_held)
                    process.stdin.write(b"\n")
                process.stdin.close()
                run.returncode = process.wait(TIMEOUT)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            reader.join(TIMEOUT)
            process.stdout.close()
            err.seek(0)
            run.stderr = _lines(err.read())
        run.stdout = [line.decode("utf-8", "replace") for line in out]
        run.answers = [line[len(ANSWER):] for line in run.stdout if line.startswith(ANSWER) and line != HOLDING]
        run.trace = [line for line in run.stdout if not line.startswith(ANSWER)]
        sim.wait_for(lambda: sim.closed_connections() >= sim.connections(), 5.0)
        run.received = [[w.decode("latin-1") for w in words] for words in sim.received()]
        run.connections, run.closed = sim.connections(), sim.closed_connections()
        for name in sorted(os.listdir(tmp)):
            with open(os.path.join(tmp, name), "rb") as f:
                run.tmp_files.append((name, f.read(20)))
    return run
