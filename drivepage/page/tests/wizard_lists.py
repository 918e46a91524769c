#!/usr/bin/env python3
"""Writes sample wizard list texts, built independently of the page's reader, and what each should give.

Usage: wizard_lists.py FOLDER. Per case FOLDER/<name>.list holds the text (UTF-8) and FOLDER/<name>.expected
either "fault <n>" (n: 1 no separator, 2 bad version, 3 no count separator, 4 bad count, 5 unknown version,
6 missing field) or one line per wizard read: its four fields joined by tabs.
"""
import os
import sys

US = "\x1f"


def encode(version, count, wizards, final_separator=True):
    fields = [str(version), str(count)]
    for wizard in wizards:
        fields.extend(wizard)
    text = "".join(field + US for field in fields)
    return text if final_separator else text[:-1]


def wizard(n, empty=()):
    fields = ["Wizards\\Pack%d.dll" % n, "Pack.Wizard%d" % n, "Wizard number %d" % n, "Run"]
    for index in empty:
        fields[index] = ""
    return fields


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    cases = {}
    cases["count_zero"] = (encode(1, 0, []), [])
    nine = [wizard(n) for n in range(1, 10)]
    cases["count_nine"] = (encode(1, 9, nine), nine)
    twelve = [wizard(n) for n in range(1, 13)]
    # The reader is asked for at most nine: the rest of the list is not read.
    cases["count_twelve"] = (encode(1, 12, twelve), twelve[:9])
    empties = [wizard(1, empty=(2, 3)), wizard(2, empty=(0,)), wizard(3, empty=(1,))]
    cases["empty_fields"] = (encode(1, 3, empties), empties)
    cases["no_final_separator"] = (encode(1, 2, [wizard(1), wizard(2)], final_separator=False), "fault 6")
    cases["version_two"] = (encode(2, 1, [wizard(1)]), "fault 5")
    cases["empty_text"] = ("", "fault 1")
    cases["count_negative"] = (encode(1, -1, []), "fault 4")
    cases["count_letters"] = (encode(1, "x", []), "fault 4")
    cases["version_letters"] = (encode("v1", 0, []), "fault 2")
    cases["no_count_separator"] = ("1" + US + "3", "fault 3")
    for name, (text, expected) in cases.items():
        with open(os.path.join(folder, name + ".list"), "w", encoding="utf-8", newline="") as out:
            out.write(text)
        with open(os.path.join(folder, name + ".expected"), "w", encoding="utf-8", newline="") as out:
            if isinstance(expected, str):
                out.write(expected + "\n")
            else:
                for item in expected:
                    out.write("\t".join(item) + "\n")


if __name__ == "__main__":
    main()
