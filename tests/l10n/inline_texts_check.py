#!/usr/bin/env python3
"""Fails when a source file holds a Chinese text of its own.

Every text the program shows lives in the catalogue (app/l10n/*.toml), so
that both languages are checked key by key; a string literal with Chinese
characters anywhere else is a text that escaped it. Comments may quote
texts and are not read.
"""
import re
import sys
from pathlib import Path

CJK = re.compile(r"[\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]")
LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"')
SUFFIXES = {".cpp", ".h", ".js", ".html", ".mjs"}


def code_only(text: str) -> str:
    """The text with // and /* */ comments blanked (strings kept)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            m = LITERAL.match(text, i)
            if m:
                out.append(m.group(0))
                i = m.end()
                continue
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            skipped = text[i: n if j < 0 else j + 2]
            out.append("\n" * skipped.count("\n"))
            i = n if j < 0 else j + 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def main(roots: list[str]) -> int:
    found = []
    for root in roots:
        for path in sorted(Path(root).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            code = code_only(path.read_text(encoding="utf-8", errors="replace"))
            for number, line in enumerate(code.splitlines(), 1):
                for literal in LITERAL.findall(line):
                    if CJK.search(literal):
                        found.append(f"{path}:{number}: {literal}")
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} text(s) outside the catalogue: move them into app/l10n/en.toml and zh_Hant.toml")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
