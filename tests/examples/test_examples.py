#!/usr/bin/env python3
"""The 1C-language examples (examples/*.bsl, *.os) call only what the component describes: each
method called on an add-in object is one of the names the built library gives (English or
Russian, in the table's own letter case; an asynchronous `...Асинх`/`...Async` call counts as
its method) with as many arguments as the library declares, and the objects are created under
the extension name it registers. The table is read from the library through the host program."""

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


def calls(text):
    """(line, object, method, argument count) of every call on an add-in object of the text."""
    code = code_of(text)
    objects = {m.group(1).lower() for pattern in (CREATION, FROM_CATALOGUE) for m in pattern.finditer(text)}
    found = []
    for m in re.finditer(r"([\wЁё]+)\.([\wЁё]+)\s*\(", code):
        if m.group(1).lower() in objects:
            found.append((code.count("\n", 0, m.start()) + 1, m.group(1), m.group(2), arguments(code, m.end() - 1)))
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
        for path in EXAMPLES:
            with open(path, encoding="utf-8-sig") as f:
                found = calls(f.read())
            checked += len(found)
            with self.subTest(example=os.path.basename(path)):
                for line, _, method, count in found:
                    name = method
                    for suffix in ASYNC:
                        if name.endswith(suffix) and name[:-len(suffix)] in self.methods:
                            name = name[:-len(suffix)]
                    self.assertIn(name, self.methods, "line %d: %s is not a method of the component" % (line, method))
                    self.assertEqual(self.methods[name], count, "line %d: %s with %d arguments" % (line, method, count))
        self.assertTrue(checked, "the checker found no call: does it still read the examples?")

    def test_every_object_is_created_under_the_registered_extension_name(self):
        created = 0
        for path in EXAMPLES:
            with open(path, encoding="utf-8-sig") as f:
                text = code_of(f.read(), keep_strings=True)
            with self.subTest(example=os.path.basename(path)):
                made = [m.group(1) for m in CREATION_TEXT.finditer(text)]
                created += len(made)
                for expression in made:
                    # OneScript names the type after the class (AddIn.<name>.CAddInNative), the platform
                    # after the extension (AddIn.<name>.MK).
                    last = re.findall(r'"([^"]*)"', expression)[-1].rsplit(".", 1)[-1]
                    self.assertIn(last, (self.extension, "CAddInNative"), expression)
        self.assertTrue(created, "no object creation found in the examples")

    def test_the_checker_finds_a_wrong_name_a_wrong_count_and_an_async_call(self):
        text = ('Р = Новый("AddIn.X.MK"); // Р.Нет()\n'
                'Р.добавитьПользователя("a", "b");\nЖдать Р.ИнициализацияАсинх("h", 8728, "a", "");\n'
                'Р.IsUser(Строка(1), "лишний, с запятой");\nК = Результат.ПодключаемыйМодуль; К.Close();\n')
        self.assertEqual([(2, "Р", "добавитьПользователя", 2), (3, "Р", "ИнициализацияАсинх", 4), (4, "Р", "IsUser", 2),
                          (5, "К", "Close", 0)], calls(text))


if __name__ == "__main__":
    unittest.main()
