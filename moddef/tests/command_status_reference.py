#!/usr/bin/env python3
"""What an independent XPath reading of a command and status translation file gives.

Arguments: the file, then pairs of language code and English word. For each pair one line: the text of the
first Translate element of the expression //Words//Word[@English='word']//Translate[@Language='code'], or
"-" when nothing matches.
"""
import sys
import xml.etree.ElementTree as ET


def main():
    root = ET.parse(sys.argv[1]).getroot()
    pairs = sys.argv[2:]
    for language, word in zip(pairs[0::2], pairs[1::2]):
        found = root.findall(f".//Words//Word[@English='{word}']//Translate[@Language='{language}']")
        if root.tag == "Words":
            found = root.findall(f".//Word[@English='{word}']//Translate[@Language='{language}']") + found
        print(found[0].text if found else "-")


if __name__ == "__main__":
    main()
