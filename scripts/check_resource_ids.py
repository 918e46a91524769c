#!/usr/bin/env python3
"""Checks that every string, dialog, icon, bitmap and menu id a deliverable's code loads is in the resource
bundle it ships for its language.

A plug-in loads its texts and templates from its language bundle (`<Title>ENU.dll`, compiled from
`resources/<folder>/ENU/*.kplrc`); an id the code loads that only a test's bundle holds works in the tests and
is missing in the product. This check reads the code of each deliverable (its own folder and the product
libraries it links, whose loads go to the same bundle) and finds the ids it loads:
- strings: `LoadResourceText(id)`, `LoadString(id)`, `AfxMessageBox(id)` with an id, and the wrappers named in
  LOADERS below;
- dialogs: the template id handed to a dialog base (`CDialog(id, ...)`, `CPVDialog`, `CPVPanel`, the module
  definition dialog bases) and `MAKEINTRESOURCE(id)` as a template name or a `RT_DIALOG` lookup;
- icons, bitmaps and menus: `MAKEINTRESOURCE(id)` with `RT_GROUP_ICON`, `LoadIcon`, `LoadBitmap(id)`,
  `LoadMenu(id)`.
An id is a number, a constant of the deliverable's sources (`constexpr UINT kName = 8290;`, an enumerator, a
`#define`) or a table of them (`kTexts[code]` takes every entry of `kTexts`); both sides of `a ? b : c` count.
An expression the check cannot read as ids (a parameter, a member, a sum with a variable) is the caller's: the
constants passed to it are found where they are passed, when that call is one of the loaders or wrappers.

usage: check_resource_ids.py [ROOT]   (the tree this script sits in when no root is given)
Prints one line per missing id, "file:line: loads string 8289, which the bundle of Quenmoor (ENU) lacks", and
exits 1 when there is one.
"""
import os
import re
import sys

# The deliverables, each with the folders of its code (its own and the product libraries it links) and the
# folders of its shipped English bundle's sources.
DELIVERABLES = [
    ("Olbrecht", ["services"], ["resources/services/ENU"]),
    ("Quenmoor", ["moddef", "ModDefCore", "FileImport", "PVComponents"],
     ["resources/moddef/ENU", "resources/moddef/file_import/ENU"]),
    ("Tarnwick", ["drivepage", "FileImport", "PVComponents"], ["resources/drivepage/ENU"]),
    ("Yardle", ["portconfig", "PVComponents"], ["resources/portconfig/ENU"]),
    ("Miskell", ["safetyinfo", "ModDefCore", "PVComponents"], ["resources/safetyinfo/ENU"]),
]

# Calls that load a resource by id: name -> (kind, index of the id argument). A kind of None takes the kind
# from the call's RT_ argument. The Win32 forms (HANDLE_FIRST) take the module handle first. The deliverables'
# own functions that hand an id parameter to one of these are found and count as loaders too.
HANDLE_FIRST = {"LoadStringW", "FindResourceW", "FindResource", "LoadBitmapW"}
LOADERS = {
    "LoadResourceText": ("string", 0),
    "LoadString": ("string", 0),
    "LoadStringW": ("string", 1),
    "AfxMessageBox": ("string", 0),
    "CDialog": ("dialog", 0),
    "CPVDialog": ("dialog", 0),
    "CPVPanel": ("dialog", 0),
    "CBaseModDefDlg": ("dialog", 0),
    "CBaseDriveModDefDlg": ("dialog", 0),
    "LoadIcon": ("icon", 0),
    "LoadBitmap": ("bitmap", 0),
    "LoadMenu": ("menu", 0),
    "FindResourceW": (None, 1),
    "FindResource": (None, 1),
    "LoadBitmapW": ("bitmap", 1),
}
RESOURCE_TYPES = {"RT_DIALOG": "dialog", "RT_GROUP_ICON": "icon", "RT_BITMAP": "bitmap", "RT_MENU": "menu",
                  "RT_STRING": "string"}
# A template name handed to a dialog structure.
TEMPLATE_NAME = re.compile(r"lpTemplateName\s*=\s*MAKEINTRESOURCEW?\s*\(")

SKIPPED_FOLDERS = {"tests", "testing", "fuzz", "corpus"}
CODE_SUFFIXES = (".cpp", ".h")
BUNDLE_STATEMENT = re.compile(r"^\s*(string|dialog|dialogex|icon|bitmap|menu|toolbar)\s+(\S+)")
# A constant declaration (`constexpr UINT kText = 8290, kCaption = 8289;`): each declarator is read.
CONSTANT = re.compile(r"\b(?:constexpr|const)\s+(?:static\s+)?(?:unsigned\s+)?[A-Za-z_][\w:]*\s+(\w+\s*=[^;{}()]*);")
DECLARATOR = re.compile(r"^\s*(\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+|[A-Za-z_]\w*(?:::\w+)*)[uUlL]*\s*$")
DEFINE = re.compile(r"^\s*#\s*define\s+(\w+)\s+\(?(0x[0-9A-Fa-f]+|\d+)[uUlL]*\)?\s*$")
ENUMERATION = re.compile(r"\benum\b[^{};]*\{([^{}]*)\}")
TABLE = re.compile(r"\b(k\w+)\s*\[\s*\w*\s*\]\s*=\s*\{")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*")
CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
NUMBER = re.compile(r"^(0x[0-9A-Fa-f]+|\d+)[uUlL]*$")


# Comments and literals, each blanked by strip_comments: a // or /* */ comment, a raw string, a quoted string or
# character (an unterminated one ends at the line's end).
HIDDEN = re.compile(r'//[^\n]*|/\*.*?(?:\*/|$)|R"([^(\s]{0,16})\(.*?\)\1"|"(?:\\.|[^"\\\n])*"?|\'(?:\\.|[^\'\\\n])*\'?',
                    re.S)


def strip_comments(text):
    """The text with comments and the contents of literals blanked (line breaks kept, so lines still count)."""
    return HIDDEN.sub(lambda found: re.sub(r"[^\n]", " ", found.group(0)), text)


def code_files(root, folders):
    for folder in folders:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_FOLDERS and not d.startswith("."))
            for name in sorted(files):
                if name.endswith(CODE_SUFFIXES):
                    yield os.path.join(base, name)


def bundle_ids(root, folders):
    """{kind: set of ids} of the bundle's sources; a toolbar also makes a bitmap of its id."""
    ids = {}
    for folder in folders:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith(".kplrc"):
                continue
            with open(os.path.join(path, name), encoding="utf-8") as source:
                for line in source:
                    found = BUNDLE_STATEMENT.match(line)
                    if not found:
                        continue
                    kind = {"dialogex": "dialog", "toolbar": "bitmap"}.get(found.group(1), found.group(1))
                    number = parse_number(found.group(2))
                    ids.setdefault(kind, set()).add(number if number is not None else found.group(2).upper())
    return ids


def parse_number(token):
    found = NUMBER.match(token)
    return int(found.group(1), 0) if found else None


def split_arguments(text, start):
    """The arguments of the call whose "(" is at `start`, with the offset of each, and the end of the call."""
    depth, args, begin, i = 0, [], start + 1, start
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append((text[begin:i], begin))
                return args, i
        elif c == "," and depth == 1:
            args.append((text[begin:i], begin))
            begin = i + 1
        i += 1
    return args, len(text)


class Constants:
    """The numeric constants and tables of a deliverable's sources, by their last name component."""

    def __init__(self, files):
        self.values = {}  # name -> {file: value}
        self.tables = {}  # name -> {file: [tokens]}
        for path, text in files:
            declarators = [part for declaration in CONSTANT.finditer(text) for part in declaration.group(1).split(",")]
            declarators += [part for enumeration in ENUMERATION.finditer(text) for part in enumeration.group(1).split(",")]
            for declarator in declarators:
                found = DECLARATOR.match(declarator)
                if found:
                    # A constant may name another (`kTemplateId = moddef_ids::kStdDriveTemplate`).
                    value = parse_number(found.group(2))
                    self.values.setdefault(found.group(1), {})[path] = value if value is not None else found.group(2)
            for line in text.splitlines():
                found = DEFINE.match(line)
                if found:
                    self.values.setdefault(found.group(1), {})[path] = int(found.group(2), 0)
            for found in TABLE.finditer(text):
                args, _ = split_arguments(text, found.end() - 1)
                tokens = [token for arg, _ in args for token in IDENTIFIER.findall(arg) + re.findall(r"\b\d+\b", arg)]
                self.tables.setdefault(found.group(1), {})[path] = tokens

    @staticmethod
    def _nearest(choices, path):
        """The value of the definition nearest the using file: the same file, the same stem, the same folder."""
        if path in choices:
            return [choices[path]]
        stem = os.path.splitext(path)[0]
        for other, value in choices.items():
            if os.path.splitext(other)[0] == stem:
                return [value]
        folder = os.path.dirname(path)
        near = [value for other, value in choices.items() if os.path.dirname(other) == folder]
        return near or list(choices.values())

    def resolve(self, expression, path, depth=0):
        """The ids an argument names, or None when it is not made of ids alone."""
        expression = expression.strip()
        if not expression:
            return None
        for cast in ("static_cast<UINT>", "static_cast<int>", "static_cast<WORD>"):
            expression = expression.replace(cast, "")
        expression = re.sub(r"^MAKEINTRESOURCEW?\s*", "", expression).strip()
        while expression.startswith("(") and expression.endswith(")"):
            expression = expression[1:-1].strip()
        if "?" in expression and ":" in expression.split("?", 1)[1]:
            branches = expression.split("?", 1)[1]
            depth, cut = 0, None
            for i, c in enumerate(branches):
                if c in "([":
                    depth += 1
                elif c in ")]":
                    depth -= 1
                elif c == ":" and depth == 0 and branches[i - 1:i + 1] != "::" and branches[i:i + 2] != "::":
                    cut = i
                    break
            if cut is None:
                return None
            ids = []
            for branch in (branches[:cut], branches[cut + 1:]):
                found = self.resolve(branch, path)
                if found:
                    ids.extend(found)
            return ids or None
        number = parse_number(expression)
        if number is not None:
            return [number]
        table = re.match(r"^([\w:]+)\s*\[[^\]]*\]$", expression)
        if table:
            name = table.group(1).split("::")[-1]
            if name not in self.tables:
                return None
            ids = []
            for token in self.tables[name].get(path) or next(iter(self.tables[name].values())):
                found = self.resolve(token, path)
                if found:
                    ids.extend(found)
            return ids or None
        if IDENTIFIER.fullmatch(expression):
            name = expression.split("::")[-1]
            if name in self.values and depth < 8:
                ids = []
                for value in self._nearest(self.values[name], path):
                    ids.extend([value] if isinstance(value, int) else self.resolve(value, path, depth + 1) or [])
                return ids or None
        return None


# The head of a function definition: its name and parameters, then (after an initialiser list) its body.
FUNCTION_HEAD = re.compile(r"\b([A-Za-z_]\w*)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)\s*(?:const\s*)?(?:noexcept\s*)?"
                           r"(?:override\s*)?(?::(?!:)[^;{}]*(?:(?<=\w)\{[^{}]*\}[^;{}]*)*)?\{")


def functions(text):
    """(name, parameter names, start, end) of each function definition of the text: from its parameters to the
    end of its body, so that an initialiser list counts as its own."""
    found = []
    for head in FUNCTION_HEAD.finditer(text):
        if head.group(1) in ("if", "for", "while", "switch", "catch", "return", "sizeof"):
            continue
        depth, i = 0, head.end() - 1
        while i < len(text):
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        names = []
        for parameter in head.group(2).split(","):
            words = re.findall(r"[A-Za-z_]\w*", parameter.split("=")[0])
            names.append(words[-1] if len(words) >= 2 else None)
        found.append((head.group(1), names, head.start(2), i))
    return found


def loaded_argument(text, call, loaders):
    """(kind, argument, offset) of a loader call: the argument that names the id, with the kind of resource;
    None when the call loads nothing of the language bundle."""
    kind, index = loaders[call.group(1)]
    args, _ = split_arguments(text, call.end() - 1)
    if len(args) <= index:
        return None
    if kind is None:
        types = [RESOURCE_TYPES[word] for arg, _ in args for word in re.findall(r"RT_\w+", arg)
                 if word in RESOURCE_TYPES]
        if not types:
            return None
        kind = types[0]
    # A lookup by module handle counts only in the language bundle (the current resource handle,
    # `AfxGetResourceHandle()`, or a variable named for it): one in the deliverable's own module
    # (`AfxGetInstanceHandle()`, its language-neutral resources) or in another library is not the bundle's.
    if call.group(1) in HANDLE_FIRST and "resource" not in args[0][0].lower():
        return None
    return kind, args[index][0], args[index][1]


def find_wrappers(files, loaders):
    """The deliverable's functions that hand a parameter of theirs to a loader, as loaders themselves (a
    function whose parameter is handed on to another wrapper counts too)."""
    loaders = dict(loaders)
    bodies = [(text, functions(text), list(CALL.finditer(text))) for _, text in files]
    while True:
        added = False
        for text, defined, calls in bodies:
            for call in calls:
                if call.group(1) not in loaders:
                    continue
                loaded = loaded_argument(text, call, loaders)
                if loaded is None:
                    continue
                kind, argument = loaded[0], loaded[1].strip()
                for name, parameters, start, end in defined:
                    if start <= call.start() <= end and argument in parameters and name not in loaders:
                        if name == call.group(1):
                            continue
                        loaders[name] = (kind, parameters.index(argument))
                        added = True
        if not added:
            return loaders


def loads(path, text, constants, loaders=LOADERS):
    """(line, kind, id) of each load of the file whose id the check can read."""
    found = []
    for call in CALL.finditer(text):
        if call.group(1) not in loaders:
            continue
        loaded = loaded_argument(text, call, loaders)
        if loaded is None:
            continue
        kind, argument, offset = loaded
        # A text, a handle or a window is no id: only numbers and constants are read. Id 0 names none.
        ids = [number for number in constants.resolve(argument, path) or [] if number != 0]
        line = text.count("\n", 0, offset) + 1
        found.extend((line, kind, number) for number in ids)
    for name in TEMPLATE_NAME.finditer(text):
        args, _ = split_arguments(text, name.end() - 1)
        ids = constants.resolve(args[0][0], path) if args else None
        line = text.count("\n", 0, name.start()) + 1
        found.extend((line, "dialog", number) for number in ids or [] if number != 0)
    return found


def check(root):
    problems = []
    read = {}  # the libraries' files are read once for every deliverable that links them
    for title, folders, bundles in DELIVERABLES:
        files = []
        for path in code_files(root, folders):
            if path not in read:
                with open(path, encoding="utf-8", errors="replace") as source:
                    read[path] = strip_comments(source.read())
            files.append((os.path.relpath(path, root), read[path]))
        constants = Constants(files)
        loaders = find_wrappers(files, LOADERS)
        shipped = bundle_ids(root, bundles)
        for path, text in files:
            for line, kind, number in loads(path, text, constants, loaders):
                if number not in shipped.get(kind, set()):
                    problems.append(f"{path}:{line}: loads {kind} {number}, which the bundle of {title} (ENU) lacks")
    return sorted(set(problems))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
