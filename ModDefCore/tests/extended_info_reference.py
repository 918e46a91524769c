#!/usr/bin/env python3
"""What an independent XPath reading of a definition dialog's extended information selects.

For each file: its name, whether the Revision and the MinorRevision controls are removed, and the warning text of
the locale given on the command line (all of the first matching element's text), tab-separated; "unreadable"
for a file that is not well-formed XML.
"""
import sys
import xml.etree.ElementTree as ET

NAMESPACES = {"pv": "xsdPV"}


def read(path, locale):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        return "unreadable"
    if root.tag != "ExtendedInfo":
        return "0\t0\t"

    def removed(name):
        return 1 if root.findall(f"pv:RemoveControls/pv:Control[@Name='{name}']", NAMESPACES) else 0

    texts = root.findall(f"pv:WarningMessage/pv:Text[@LCID='{locale}']", NAMESPACES)
    warning = "".join(texts[0].itertext()) if texts else ""
    return f"{removed('Revision')}\t{removed('MinorRevision')}\t{warning}"


def main():
    locale = sys.argv[1]
    for path in sys.argv[2:]:
        print(f"{path.rsplit('/', 1)[-1]}\t{read(path, locale)}")


if __name__ == "__main__":
    main()
