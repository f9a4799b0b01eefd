#!/usr/bin/env python3
"""Every Linux library we ship, and the host programs that load them in the old-glibc tests,
needs nothing newer than GLIBC_2.17 and no shared C++ runtime (files from MK_GLIBC_FILES,
separated by ':'); and the check refuses a library linked the usual way."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_glibc_versions  # noqa: E402


class GlibcFloor(unittest.TestCase):
    def test_every_shipped_library_and_host_program_at_or_below_the_floor(self):
        files = [f for f in os.environ.get("MK_GLIBC_FILES", "").split(":") if f]
        if not files:
            self.skipTest("MK_GLIBC_FILES is not set (run through ctest)")
        for path in files:
            with self.subTest(path=os.path.basename(path)):
                self.assertTrue(os.path.isfile(path), "%s is missing; build it first" % path)
                self.assertEqual([], check_glibc_versions.problems(path))

    def test_a_library_linked_the_usual_way_is_refused_by_name(self):
        fixture = os.environ.get("MK_GLIBC_PLAIN_FIXTURE")
        if not fixture:
            self.skipTest("MK_GLIBC_PLAIN_FIXTURE is not set (run through ctest)")
        found = "\n".join(check_glibc_versions.problems(fixture))
        self.assertIn("needs libstdc++.so.6", found)
        self.assertRegex(found, r"needs GLIBCXX_[0-9.]+ from libstdc\+\+\.so\.6: ")
        if check_glibc_versions.glibc_version("GLIBC_" + os.confstr("CS_GNU_LIBC_VERSION").split()[-1]) >= (2, 34):
            self.assertRegex(found, r"needs GLIBC_2\.34 from libc\.so\.6: .*\bpthread_once\b")


if __name__ == "__main__":
    unittest.main()
