"""Shared by the end-to-end scripts that drive the built vornic-cli: the command line they are
given (VORNIC_CLI [RUNNER], RUNNER being the wine runner for vornic-cli.exe), running the
program, and collecting failures so that one run reports every mismatch at once."""
import subprocess
import sys

CLI = sys.argv[1]
RUNNER = sys.argv[2:]  # empty natively
WINDOWS = bool(RUNNER)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def to_cli_path(path):
    """The path as vornic-cli receives it: unchanged natively, a Z: drive path under Wine."""
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def run(*args, expect=0):
    """Runs vornic-cli; its stdout with Unix line ends and its stderr. Another exit status than
    the expected one ends the script: what follows would only repeat the failure."""
    result = subprocess.run(RUNNER + [CLI] + list(args), capture_output=True)
    out = result.stdout.decode("utf-8", "surrogateescape").replace("\r\n", "\n")
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode != expect:
        raise SystemExit(f"{args}: exit {result.returncode}, expected {expect}\n{err}")
    return out, err


def report(success):
    """Prints the failures, or the success line when there are none; the exit status."""
    if failures:
        print("\n".join(failures))
        return 1
    print(success)
    return 0
