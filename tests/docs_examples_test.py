# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

"""Runs every worked example of the docs with the built tool, so that no
example can show output the tool no longer writes.

    docs_examples_test.py TOOL SOURCE_DIR [--update]

An example is a fenced block marked `console` in README.md or docs/*.md:

    ```console
    $ quindle-tables --records --by year papers.csv
    year,UI,...
    ```

Each line that begins with "$ " is a command (a line ending in a backslash
goes on to the next), run by bash in a folder that holds a copy of
tests/data, with quindle-tables first on PATH; the lines up to the next
command are its standard output, compared byte for byte. Standard error is
not compared, as its wording is free to improve; `console stderr` compares
both, standard error after standard output. The exit status must be 0, or
the one `exit=N` names. A fenced block marked `file=NAME` (```csv
file=grants.csv) writes its text to NAME in that folder for the examples
after it in the same document. A new mode's example needs nothing here:
writing it in the docs is enough.

Every example of the tool's --help (the lines after "Examples:") must run
too, in the same folder, with exit status 0.

--update writes what the tool wrote into the docs in place of each
example's output, for a change of output that is meant: read the diff
before committing it.
"""

import difflib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

# The modes every reader should find a worked example of; each is found by
# a word of its command line. A mode is added here when a doc must show it.
REQUIRED = {
    "a file of tables": re.compile(r"^quindle-tables (?!.*--)"),
    "records": re.compile(r"--records"),
    "OpenAlex works": re.compile(r"--openalex"),
    "four or more actors": re.compile(r"--actors"),
    "uncertainty": re.compile(r"--uncertainty"),
    "bootstrap": re.compile(r"--bootstrap"),
}

FENCE = re.compile(r"^(```+|~~~+)\s*(.*)$")


class Example:
    def __init__(self, doc, line, command, expected, options):
        self.doc = doc
        self.line = line  # of the command, from 1
        self.command = command
        self.expected = expected
        self.options = options
        # The output's lines in the document, from 0 (for --update).
        self.first = line + command.count("\n")


def blocks(text):
    """Each fenced block as (line of its fence, info words, its lines)."""
    lines = text.split("\n")
    at = 0
    while at < len(lines):
        opening = FENCE.match(lines[at])
        if not opening:
            at += 1
            continue
        fence, info = opening.group(1), opening.group(2).split()
        start = at + 1
        end = start
        while end < len(lines) and not lines[end].startswith(fence):
            end += 1
        yield at + 1, info, lines[start:end]
        at = end + 1


def examples_of(doc, text):
    """The document's steps in order: ("file", name, text) and
    ("run", Example)."""
    steps = []
    for line, info, body in blocks(text):
        options = dict(word.split("=", 1) if "=" in word else (word, "")
                       for word in info[1:])
        if "file" in options:
            steps.append(("file", options["file"], "\n".join(body) + "\n"))
        if not info or info[0] != "console":
            continue
        command, command_line, output = None, 0, []
        for offset, text_line in enumerate(body):
            continuing = command is not None and command.endswith("\\")
            if continuing and not output:
                command = command[:-1] + "\n" + text_line
            elif text_line.startswith("$ "):
                if command is not None:
                    steps.append(("run", Example(doc, command_line, command,
                                                 output, options)))
                command, command_line, output = text_line[2:], line + 1 + offset, []
            elif command is None:
                raise ValueError(f"{doc}:{line + 1 + offset}: a console "
                                 "block begins with its command, '$ '")
            else:
                output.append(text_line)
        if command is not None:
            steps.append(("run", Example(doc, command_line, command, output,
                                         options)))
    return steps


def run(command, folder, path):
    environment = dict(os.environ, PATH=path, LC_ALL="C.UTF-8")
    return subprocess.run(["bash", "-o", "pipefail", "-c", command],
                          cwd=folder, env=environment, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=300)


def fresh_folder(root, data):
    folder = tempfile.mkdtemp(dir=root)
    shutil.copytree(data, folder, dirs_exist_ok=True)
    return folder


def main():
    tool, source = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2])
    update = sys.argv[3:] == ["--update"]
    data = source / "tests" / "data"
    docs = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    failures = []
    ran = []
    with tempfile.TemporaryDirectory() as root:
        bin_folder = os.path.join(root, "bin")
        os.mkdir(bin_folder)
        os.symlink(tool, os.path.join(bin_folder, "quindle-tables"))
        path = bin_folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        for doc in docs:
            name = str(doc.relative_to(source))
            folder = fresh_folder(root, data)
            text = doc.read_text(encoding="utf-8")
            outputs = []
            for step in examples_of(name, text):
                if step[0] == "file":
                    pathlib.Path(folder, step[1]).write_text(step[2],
                                                             encoding="utf-8")
                    continue
                example = step[1]
                ran.append(example)
                done = run(example.command, folder, path)
                got = done.stdout.decode("utf-8", "replace")
                if "stderr" in example.options:
                    got += done.stderr.decode("utf-8", "replace")
                expected = "".join(line + "\n" for line in example.expected)
                outputs.append((example, got))
                status = int(example.options.get("exit", "0"))
                where = f"{example.doc}:{example.line}: $ {example.command}"
                if got != expected:
                    diff = difflib.unified_diff(
                        expected.splitlines(True), got.splitlines(True),
                        "the docs", "the tool")
                    failures.append(f"{where}\n{''.join(diff)}")
                if done.returncode != status:
                    failures.append(f"{where}\nexit status {done.returncode}, "
                                    f"not {status}; standard error:\n"
                                    + done.stderr.decode("utf-8", "replace"))
            if update:
                lines = text.split("\n")
                for example, got in reversed(outputs):
                    first = example.first
                    lines[first:first + len(example.expected)] = \
                        got.splitlines()
                doc.write_text("\n".join(lines), encoding="utf-8")

        # The help's examples, each run as a reader would copy it.
        help_text = subprocess.run([str(tool), "--help"], capture_output=True,
                                   check=True).stdout.decode("utf-8")
        _, _, after = help_text.partition("\nExamples:\n")
        help_examples = [line.strip() for line in after.splitlines()
                         if line.startswith("  quindle-tables ")]
        if len(help_examples) != 3:
            failures.append(f"--help ends with {len(help_examples)} examples, "
                            "not 3")
        folder = fresh_folder(root, data)
        for command in help_examples:
            done = run(command + " >/dev/null", folder, path)
            if done.returncode != 0:
                failures.append(f"--help: $ {command}\nexit status "
                                f"{done.returncode}; standard error:\n"
                                + done.stderr.decode("utf-8", "replace"))

    commands = [example.command for example in ran]
    for mode, pattern in REQUIRED.items():
        if not any(pattern.search(command) for command in commands):
            failures.append(f"no worked example of {mode} in the docs")
    for failure in failures:
        print(failure.rstrip("\n") + "\n", file=sys.stderr)
    print(f"{len(ran)} examples of the docs and {len(help_examples)} of "
          f"--help run, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
