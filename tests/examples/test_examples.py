#!/usr/bin/env python3
"""The 1C-language examples (examples/*.bsl, *.os, and the ```bsl blocks of the README files and the
reference) call only what the component describes: each method called on an add-in object is one
of the names the built library gives (English or Russian, in the table's own letter case; an
asynchronous `...Асинх`/`...Async` call counts as its method, a `НачатьВызов...`/`BeginCalling...`
one as its method with the notification before its arguments) with as many arguments as the
library declares, and the objects are created under the extension name it registers. The table is
read from the library through the host program.

They also follow the platform's rules (OneScript's examples aside, which has neither client nor
install step): every attach and install is inside the Попытка part of a Попытка block (one of an
add-in not installed may raise); client code (&НаКлиенте) calls neither MK nor the attach or install
synchronously (configurations on the standard subsystems forbid it); nothing installs without first
asking the user; and an object made in a procedure is logged in (Init) before it asks the router."""

import glob
import os
import re
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
EXAMPLES = sorted(glob.glob(os.path.join(REPO, "examples", "*.bsl")) + glob.glob(os.path.join(REPO, "examples", "*.os")))

# Router = New("AddIn.MikroTik.MK")   Компонента = Новый("AddIn." + Имя + ".MK")
CREATION = re.compile(r'([A-Za-zА-Яа-яЁё_][\wЁё]*)\s*=\s*(?:Новый|New)\s*\(\s*"AddIn\.([^"]*)"\s*(?:\+[^)]*)?\)',
                      re.IGNORECASE)
# Роутер = Результат.ПодключаемыйМодуль   (the standard subsystems' catalogue made the object)
FROM_CATALOGUE = re.compile(r"([A-Za-zА-Яа-яЁё_][\wЁё]*)\s*=\s*[\wЁё.]*\.ПодключаемыйМодуль\b")
CREATION_TEXT = re.compile(r'(?:Новый|New)\s*\(\s*("AddIn\.[^)]*)\)', re.IGNORECASE)
ASYNC = ("Асинх", "Async")
# Роутер.НачатьВызовИнициализация(Оповещение, ...): the method's notification form.
CALLBACK = ("НачатьВызов", "BeginCalling")
DOCS = ("README.md", "README.ru.md", os.path.join("docs", "reference.md"))
FENCE = re.compile(r"^([ \t]*)```bsl\n(.*?)^\1```", re.M | re.S)
ATTACH_SYNC = ("ПодключитьВнешнююКомпоненту", "AttachAddIn")
INSTALL_SYNC = ("УстановитьВнешнююКомпоненту", "InstallAddIn")
ATTACH_ASYNC = ("ПодключитьВнешнююКомпонентуАсинх", "AttachAddInAsync", "НачатьПодключениеВнешнейКомпоненты",
                "BeginAttachingAddIn")
INSTALL_ASYNC = ("УстановитьВнешнююКомпонентуАсинх", "InstallAddInAsync", "НачатьУстановкуВнешнейКомпоненты",
                 "BeginInstallAddIn")
QUESTIONS = ("ВопросАсинх", "ПоказатьВопрос", "Вопрос", "DoQueryBoxAsync", "ShowQueryBox", "DoQueryBox")
PLATFORM_CALL = re.compile(r"(?<![\wЁё.])(%s)\s*\(" % "|".join(ATTACH_SYNC + INSTALL_SYNC + ATTACH_ASYNC + INSTALL_ASYNC +
                                                           QUESTIONS), re.IGNORECASE)
TRY_WORD = re.compile(r"(?<![\wЁё.])(Попытка|Try|Исключение|Except|КонецПопытки|EndTry)(?![\wЁё])", re.IGNORECASE)
ROUTINE_START = re.compile(r"^[ \t]*(?:(?:Асинх|Async)[ \t]+)?(?:Процедура|Функция|Procedure|Function)[ \t]+[\wЁё]+",
                           re.M | re.IGNORECASE)
ROUTINE_END = re.compile(r"^[ \t]*(?:КонецПроцедуры|КонецФункции|EndProcedure|EndFunction)(?![\wЁё])", re.M | re.IGNORECASE)
CLIENT = re.compile(r"&(?:НаКлиенте|AtClient)", re.IGNORECASE)
LOGIN = ("Init", "Инициализация")
ASKS_ROUTER = ("AddUser", "RemoveUser", "IsUser", "ДобавитьПользователя", "УдалитьПользователя", "ПользовательСуществует")


def host_table():
    """(extension name, {method name: parameter count}) as the built library describes itself."""
    lines = ["create", "init", "memmgr", "register", "nmethods"]
    script_count = 64  # more than any table; the host answers null past the end
    for number in range(script_count):
        lines += ["methodname %d 0" % number, "methodname %d 1" % number, "nparams %d" % number]
    lines += ["done", "destroy"]
    with tempfile.TemporaryDirectory() as work:
        script, out = os.path.join(work, "table.mkh"), os.path.join(work, "out.txt")
        with open(script, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        done = subprocess.run([os.environ["MKHOST"], os.environ["MK_LIBRARY"], script, "--out", out],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        if done.returncode:
            raise AssertionError("the host program failed (%d): %s" % (done.returncode, done.stderr.decode(errors="replace")))
        with open(out, encoding="utf-8") as f:
            results = f.read().split("\n")
    extension = re.fullmatch(r'bool true, name "(.*)"', results[3]).group(1)
    count = int(re.fullmatch(r"long (\d+)", results[4]).group(1))
    methods = {}
    for number in range(count):
        english, russian, params = results[5 + 3 * number:8 + 3 * number]
        parameters = int(re.fullmatch(r"long (\d+)", params).group(1))
        for name in (english, russian):
            methods[re.fullmatch(r'text "(.+)"', name).group(1)] = parameters
    return extension, methods


def code_of(text, keep_strings=False):
    """The text with comments and (unless kept) string literals blanked, their length kept."""
    out, i, quoted = [], 0, False
    while i < len(text):
        c = text[i]
        if quoted:
            if c == '"' and text[i + 1:i + 2] == '"':
                out.append("  ")
                i += 2
                continue
            if c == '"':
                quoted = False
                out.append('"')
            else:
                out.append(c if c == "\n" or keep_strings else " ")
        elif c == '"':
            quoted = True
            out.append('"')
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            out.append(" " * (end - i))
            i = end
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


def arguments(code, start):
    """The number of arguments of the call whose '(' is at start."""
    depth, count, empty = 0, 0, True
    for c in code[start:]:
        if c in "([":
            depth += 1
            if depth == 1:
                continue
        elif c in ")]":
            depth -= 1
            if depth == 0:
                return 0 if empty else count + 1
        elif c == "," and depth == 1:
            count += 1
        if depth >= 1 and not c.isspace():
            empty = False
    raise ValueError("unclosed call")


def calls_at(text):
    """(offset, line, object, method, argument count) of every call on an add-in object of the text."""
    code = code_of(text)
    objects = {m.group(1).lower() for pattern in (CREATION, FROM_CATALOGUE) for m in pattern.finditer(text)}
    found = []
    for m in re.finditer(r"([\wЁё]+)\.([\wЁё]+)\s*\(", code):
        if m.group(1).lower() in objects:
            found.append((m.start(), code.count("\n", 0, m.start()) + 1, m.group(1), m.group(2),
                          arguments(code, m.end() - 1)))
    return found


def calls(text):
    """(line, object, method, argument count) of every call on an add-in object of the text."""
    return [found[1:] for found in calls_at(text)]


def method_called(name, methods):
    """(table name, arguments the call adds, asynchronous) of a called name: IsUserAsync -> (IsUser, 0, True)."""
    for suffix in ASYNC:
        if name.endswith(suffix) and name[:-len(suffix)] in methods:
            return name[:-len(suffix)], 0, True
    for prefix in CALLBACK:
        if name.startswith(prefix) and name[len(prefix):] in methods:
            return name[len(prefix):], 1, True
    return name, 0, False


def sources():
    """(label, text) of every example file and of every ```bsl block of the docs."""
    found = []
    for path in EXAMPLES:
        with open(path, encoding="utf-8-sig") as f:
            found.append((os.path.basename(path), f.read()))
    for doc in DOCS:
        with open(os.path.join(REPO, doc), encoding="utf-8") as f:
            text = f.read()
        for m in FENCE.finditer(text):
            found.append(("%s line %d" % (doc, text.count("\n", 0, m.start()) + 1), m.group(2)))
    return found


def is_onescript(label, text):
    return label.endswith(".os") or "CAddInNative" in text


def routines(code):
    """(start, end, client) of each procedure and function: client when its directive is &НаКлиенте..."""
    found = []
    for start in ROUTINE_START.finditer(code):
        end = ROUTINE_END.search(code, start.end())
        before = code[:start.start()].rstrip().rsplit("\n", 1)[-1].strip()
        found.append((start.start(), end.end() if end else len(code), bool(CLIENT.match(before))))
    return found


def tried(code):
    """(start, end) of the Попытка part of every Попытка block: the code an Исключение part guards."""
    spans, open_blocks = [], []
    for m in TRY_WORD.finditer(code):
        word = m.group(1).lower()
        if word in ("попытка", "try"):
            open_blocks.append([m.end(), None])
        elif word in ("исключение", "except") and open_blocks and open_blocks[-1][1] is None:
            open_blocks[-1][1] = m.start()
            spans.append((open_blocks[-1][0], m.start()))
        elif word in ("конецпопытки", "endtry") and open_blocks:
            open_blocks.pop()
    return spans


def problems(label, text, methods):
    """What in the text breaks the platform's rules, one line each (see the module's text)."""
    if is_onescript(label, text):
        return []
    code = code_of(text)
    line = lambda at: code.count("\n", 0, at) + 1  # noqa: E731
    found = []
    spans, parts = tried(code), routines(code)
    client = [(start, end) for start, end, on_client in parts if on_client]
    on_client = lambda at: any(start <= at < end for start, end in client)  # noqa: E731
    platform = [(m.start(), m.group(1)) for m in PLATFORM_CALL.finditer(code)]
    asked = [at for at, name in platform if name.lower() in {q.lower() for q in QUESTIONS}]
    for at, name in platform:
        folded = name.lower()
        if folded in {n.lower() for n in ATTACH_SYNC + INSTALL_SYNC + ATTACH_ASYNC + INSTALL_ASYNC}:
            if not any(start <= at < end for start, end in spans):
                found.append("line %d: %s outside the Попытка part of a Попытка block" % (line(at), name))
        if folded in {n.lower() for n in ATTACH_SYNC + INSTALL_SYNC} and on_client(at):
            found.append("line %d: %s, synchronous, in client code" % (line(at), name))
        if folded in {n.lower() for n in INSTALL_SYNC + INSTALL_ASYNC} and not any(q < at for q in asked):
            found.append("line %d: %s without asking the user first" % (line(at), name))
    made = calls_at(text)
    for at, number, thing, method, _ in made:
        if on_client(at) and not method_called(method, methods)[2]:
            found.append("line %d: %s.%s, synchronous, in client code" % (number, thing, method))
    creations = [(m.start(), m.group(1).lower()) for pattern in (CREATION, FROM_CATALOGUE) for m in pattern.finditer(code_of(text, True))]
    bounds = [(start, end) for start, end, _ in parts] or [(0, len(code))]
    for created, thing in creations:
        start, end = next(((s, e) for s, e in bounds if s <= created < e), (created, len(code)))
        for at, number, name, method, _ in sorted(made):
            base = method_called(method, methods)[0]
            if created < at < end and name.lower() == thing and base in LOGIN + ASKS_ROUTER:
                if base in ASKS_ROUTER:
                    found.append("line %d: %s.%s before the object made on line %d logged in" %
                                 (number, name, method, line(created)))
                break
    return found


class ExamplesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.extension, cls.methods = host_table()

    def test_the_table_was_read(self):
        self.assertEqual(4, self.methods.get("Init"))
        self.assertEqual(self.methods["Init"], self.methods.get("Инициализация"))

    def test_every_example_calls_only_described_methods_with_their_parameter_counts(self):
        self.assertTrue(EXAMPLES)
        checked = 0
        for label, text in sources():
            found = calls(text)
            checked += len(found)
            with self.subTest(example=label):
                for line, _, method, count in found:
                    name, added, _ = method_called(method, self.methods)
                    self.assertIn(name, self.methods, "line %d: %s is not a method of the component" % (line, method))
                    self.assertEqual(self.methods[name] + added, count,
                                     "line %d: %s with %d arguments" % (line, method, count))
        self.assertTrue(checked, "the checker found no call: does it still read the examples?")

    def test_every_object_is_created_under_the_registered_extension_name(self):
        created = 0
        for label, text in sources():
            text = code_of(text, keep_strings=True)
            with self.subTest(example=label):
                made = [m.group(1) for m in CREATION_TEXT.finditer(text)]
                created += len(made)
                for expression in made:
                    # OneScript names the type after the class (AddIn.<name>.CAddInNative), the platform
                    # after the extension (AddIn.<name>.MK).
                    last = re.findall(r'"([^"]*)"', expression)[-1].rsplit(".", 1)[-1]
                    self.assertIn(last, (self.extension, "CAddInNative"), expression)
        self.assertTrue(created, "no object creation found in the examples")

    def test_every_example_follows_the_platforms_rules(self):
        labels = [label for label, _ in sources()]
        self.assertTrue([label for label in labels if " line " in label], "no ```bsl block found in the docs")
        for label, text in sources():
            with self.subTest(example=label):
                self.assertEqual([], problems(label, text, self.methods))

    def test_the_rules_checker_finds_each_fault(self):
        attach = 'ПодключитьВнешнююКомпоненту("ОбщийМакет.MK", "M", ТипВнешнейКомпоненты.Native)'
        cases = [
            ("an attach outside Попытка", "&НаСервере\nПроцедура П()\n\tП = %s;\nКонецПроцедуры\n" % attach,
             ["line 3: ПодключитьВнешнююКомпоненту outside the Попытка part of a Попытка block"]),
            ("an attach in the Исключение part",
             "Попытка\n\tА = 1;\nИсключение\n\tП = %s;\nКонецПопытки;\n" % attach,
             ["line 4: ПодключитьВнешнююКомпоненту outside the Попытка part of a Попытка block"]),
            ("a nested block and ВызватьИсключение",
             "Try\n\tTry\n\tA = 1;\n\tExcept\n\tRaise;\n\tEndTry;\n\tП = %s;\nExcept\n"
             "\tВызватьИсключение \"x\";\nEndTry;\n" % attach, []),
            ("synchronous calls on the client",
             "&НаКлиенте\nПроцедура П()\n\tПопытка\n\t\tП = %s;\n\tИсключение\n\tКонецПопытки;\n"
             "\tР = Новый(\"AddIn.M.MK\");\n\tР.Инициализация(\"h\", 1, \"a\", \"\");\n"
             "\tЖдать Р.ИнициализацияАсинх(\"h\", 1, \"a\", \"\");\nКонецПроцедуры\n"
             "&НаСервере\nПроцедура С()\n\tР.Инициализация(\"h\", 1, \"a\", \"\");\nКонецПроцедуры\n" % attach,
             ["line 4: ПодключитьВнешнююКомпоненту, synchronous, in client code",
              "line 8: Р.Инициализация, synchronous, in client code"]),
            ("an install without a question",
             "&НаКлиенте\nАсинх Процедура П()\n\tПопытка\n\t\tЖдать УстановитьВнешнююКомпонентуАсинх(\"ОбщийМакет.MK\");\n"
             "\tИсключение\n\tКонецПопытки;\n\tОтвет = Ждать ВопросАсинх(\"?\", РежимДиалогаВопрос.ДаНет);\nКонецПроцедуры\n",
             ["line 4: УстановитьВнешнююКомпонентуАсинх without asking the user first"]),
            ("a question in a comment does not count",
             "// ВопросАсинх(\"?\")\nПопытка\n\tНачатьУстановкуВнешнейКомпоненты(О, \"ОбщийМакет.MK\");\nИсключение\nКонецПопытки;\n",
             ["line 3: НачатьУстановкуВнешнейКомпоненты without asking the user first"]),
            ("asking the router before logging in",
             "&НаКлиенте\nПроцедура П(Результат)\n\tРоутер = Результат.ПодключаемыйМодуль;\n"
             "\tРоутер.НачатьВызовПользовательСуществует(О, \"guest1\");\nКонецПроцедуры\n"
             "&НаСервере\nФункция С()\n\tРоутер = Новый(\"AddIn.M.MK\");\n\tРоутер.Закрыть();\n"
             "\tЕсли Роутер.Инициализация(\"h\", 1, \"a\", \"\") Тогда\n\t\tВозврат Роутер.ПользовательСуществует(\"g\");\n"
             "\tКонецЕсли;\nКонецФункции\n",
             ["line 4: Роутер.НачатьВызовПользовательСуществует before the object made on line 3 logged in"]),
            ("OneScript has no client and no install step",
             'AttachAddIn("mk.so", "MK", AddInType.Native);\nR = New("AddIn.MK.CAddInNative");\nR.IsUser("g");\n', []),
        ]
        for name, text, expected in cases:
            with self.subTest(case=name):
                self.assertEqual(expected, problems("case.bsl", text, self.methods))

    def test_the_checker_finds_a_wrong_name_a_wrong_count_and_an_async_call(self):
        text = ('Р = Новый("AddIn.X.MK"); // Р.Нет()\n'
                'Р.добавитьПользователя("a", "b");\nЖдать Р.ИнициализацияАсинх("h", 8728, "a", "");\n'
                'Р.IsUser(Строка(1), "лишний, с запятой");\nК = Результат.ПодключаемыйМодуль; К.Close();\n'
                'Р.НачатьВызовIsUser(Новый ОписаниеОповещения("П", ЭтотОбъект, Р), "bob");\n')
        self.assertEqual([(2, "Р", "добавитьПользователя", 2), (3, "Р", "ИнициализацияАсинх", 4), (4, "Р", "IsUser", 2),
                          (5, "К", "Close", 0), (6, "Р", "НачатьВызовIsUser", 2)], calls(text))
        self.assertEqual([("IsUser", 1, True), ("IsUser", 0, True), ("IsUser", 0, False), ("IsUserX", 0, False)],
                         [method_called(name, {"IsUser": 1})
                          for name in ("НачатьВызовIsUser", "IsUserAsync", "IsUser", "IsUserX")])


if __name__ == "__main__":
    unittest.main()
