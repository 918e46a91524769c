#!/usr/bin/env python3
"""Writes sample list texts of the drive database, built independently of the dialogs' reader, and what each
should give.

Usage: selection_lists.py FOLDER. Per case FOLDER/<name>.<kind>.list holds the text (ASCII), kind "codes"
("code;text;...") or "revisions" ("number;major.minor;..."), and FOLDER/<name>.expected either "refused" or
one line per item read: its number and its text joined by a tab. The rules: at most 2048 characters in all;
a code or number of at most 6 characters and a text of at most 32, else the whole list is refused; an item
whose code (or number) is not all digits, or whose revision is not digits "." digits, is left out; a field
counts only once its ";" closes it.
"""
import os
import re
import sys

LIMIT = 2048


def expected(kind, text):
    if len(text) > LIMIT:
        return "refused\n"
    fields = text.split(";")[:-1]  # the text after the last ";" is no field
    lines = []
    for i in range(0, len(fields), 2):
        number = fields[i]
        if len(number) > 6:
            return "refused\n"
        if i + 1 >= len(fields):
            break
        item = fields[i + 1]
        if len(item) > 32:
            return "refused\n"
        if kind == "revisions":
            parts = item.split(".", 1)
            if len(parts[0]) > 6 or (len(parts) > 1 and len(parts[1]) > 6):
                return "refused\n"
            if not re.fullmatch(r"[0-9]+\.[0-9]+", item):
                continue
        if not re.fullmatch(r"[0-9]+", number):
            continue
        lines.append("%d\t%s\n" % (int(number), item))
    return "".join(lines)


def padded_codes(total):
    """A code list of exactly `total` characters: items of 32 characters, the last one shortened."""
    text = ""
    n = 0
    while len(text) + 32 <= total:
        text += "%d;%s;" % (n, "D" * (30 - len(str(n))))
        n += 1
    rest = total - len(text)
    if rest:
        text += "%d;%s;" % (n, "E" * (rest - 2 - len(str(n))))
    return text


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    cases = {
        "code6.codes": "123456;Six digits;",
        "code7.codes": "1234567;Seven digits;",
        "text32.codes": "5;%s;" % ("T" * 32),
        "text33.codes": "5;%s;" % ("T" * 33),
        "total2048.codes": padded_codes(LIMIT),
        "total2049.codes": padded_codes(LIMIT) + ";",
        "skipped.codes": "x;Letter;7;Good;-1;Negative;",
        "open.codes": "1;One;2;Two",
        "revisions.revisions": "1;1.1;2;2.10;3;3;4;1.2.3;5;10.20;",
        "revision7.revisions": "1;1234567.1;",
        "revisions2048.revisions": ("1;1.1;" * 340) + "1;1.123;",
        "revisions2049.revisions": ("1;1.1;" * 340) + "1;1.1234;",
    }
    for name, text in cases.items():
        kind = name.split(".")[1]
        with open(os.path.join(folder, name + ".list"), "w", newline="") as out:
            out.write(text)
        with open(os.path.join(folder, name.split(".")[0] + ".expected"), "w", newline="") as out:
            out.write(expected(kind, text))


if __name__ == "__main__":
    main()
