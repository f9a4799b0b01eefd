"""Against a real router of the tester's own: login, add, find and remove of one throw-away
hotspot user through the shipped Linux library and mk-run, so that what the simulator assumes can
be checked against RouterOS. Runs only when MK_LIVE_ROUTER=host:port:user:password names a
disposable router; otherwise it says so and counts as skipped (exit 77)."""

import os
import secrets
import subprocess
import sys
import tempfile

SKIPPED = 77


def main():
    target = os.environ.get("MK_LIVE_ROUTER", "")
    if not target:
        print("live router tests skipped: set MK_LIVE_ROUTER=host:port:user:password "
              "(a disposable router of your own) to run them")
        return SKIPPED
    parts = target.split(":", 3)
    if len(parts) != 4 or not parts[1].isdigit():
        print("MK_LIVE_ROUTER must be host:port:user:password, got %r" % target.split(":")[0:2])
        return 1
    host, port, admin, password = parts
    runner, library = os.environ["MKRUN_LINUX"], os.environ["MKRUN_LINUX_LIB"]
    user = "mk-live-" + secrets.token_hex(4)
    guest_password = secrets.token_hex(6)
    # The administrator's password travels in the environment, never on the command line.
    env = dict(os.environ, MK_LIVE_PASSWORD=password)
    login = ["Init", host, port, admin, "@env:MK_LIVE_PASSWORD"]

    def run(calls):
        with tempfile.TemporaryDirectory(prefix="mk-live-") as work:
            results = os.path.join(work, "results.txt")
            done = subprocess.run([runner, "--results", results, library] + login + calls, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=300)
            answers = open(results).read().splitlines() if os.path.exists(results) else []
            return answers, done

    session = ["IsUser", user, "AddUser", user, guest_password, "IsUser", user,
               "RemoveUser", user, "IsUser", user]
    expected = ["Init -> true", "IsUser -> false", "AddUser -> true", "IsUser -> true",
                "RemoveUser -> true", "IsUser -> false"]
    try:
        answers, done = run(session)
    finally:
        # Whatever happened above, the throw-away user does not stay on the router.
        run(["RemoveUser", user])
    print("user %s on %s:%s" % (user, host, port))
    for line in answers:
        print("  " + line)
    if answers != expected:
        print("expected:\n  " + "\n  ".join(expected))
        print("trace (last lines):")
        print("\n".join(done.stdout.decode("utf-8", "replace").splitlines()[-40:]))
        print(done.stderr.decode("utf-8", "replace"))
        return 1
    print("live router: every call answered as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
