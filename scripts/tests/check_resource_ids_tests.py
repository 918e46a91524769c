#!/usr/bin/env python3
"""Tests of the resource id check: a small tree in which every way of loading an id finds it in the shipped
bundle passes; the same tree with one id missing from the bundle fails, naming the file, line, kind and id of the
load; loads that are not the bundle's are never judged; and the real tree passes.

usage: check_resource_ids_tests.py CHECKER [ROOT]
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = sys.argv[1] if len(sys.argv) > 1 else None
ROOT = sys.argv[2] if len(sys.argv) > 2 else None

# The module definition plug-in's code, loading its ids in each way the check reads.
CODE = {
    "moddef/ids.h": (
        "#pragma once\n"
        "namespace moddef_ids {\n"
        "inline constexpr UINT kFamilyTemplate = 153;\n"
        "enum { kMenuId = 202 };\n"
        "}\n"),
    "moddef/Family.h": (
        "#pragma once\n"
        "#include \"ids.h\"\n"
        "class CFamily : public CBase {\n"
        "  static constexpr UINT kTemplateId = moddef_ids::kFamilyTemplate;  // a constant naming another\n"
        "};\n"),
    "moddef/Base.cpp": (
        "// A wrapper: the template id it is given goes to the dialog base.\n"
        "CBase::CBase(UINT templateId, CWnd* parent) : CDialog(templateId, parent), m_value{0} {}\n"
        "// Another, two steps from the loader.\n"
        "void ShowText(UINT textId) { AfxMessageBox(LoadResourceText(textId)); }\n"
        "void ShowTextTwice(int count, UINT id) { ShowText(id); }\n"),
    "moddef/Family.cpp": (
        "#include \"Family.h\"\n"
        "constexpr UINT kWarningText = 8290, kWarningCaption = 8289;\n"
        "constexpr UINT kTexts[] = {117, 118};\n"
        "constexpr UINT kIcon = 206;\n"
        "#define IDS_DEFINED 300\n"
        "CFamily::CFamily(CWnd* parent) : CBase(kTemplateId, parent) {}\n"
        "void CFamily::Warn(bool first, int code) {\n"
        "  Box(LoadResourceText(kWarningText), LoadResourceText(kWarningCaption));\n"
        "  CString text = LoadResourceText(first ? 102 : IDS_DEFINED);\n"
        "  text += LoadResourceText(kTexts[code]);\n"
        "  ShowTextTwice(2, 400);\n"
        "  FindResourceW(AfxGetResourceHandle(), MAKEINTRESOURCE(kIcon), RT_GROUP_ICON);\n"
        "  menus.LoadMenu(moddef_ids::kMenuId);\n"
        "  LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(204));\n"
        "}\n"),
    "moddef/NotTheBundle.cpp": (
        "// None of these is the bundle's: LoadResourceText(9999) in a comment,\n"
        "const char* kText = \"LoadResourceText(9998)\";\n"
        "void Other(HMODULE library, UINT given) {\n"
        "  LoadStringW(AfxGetInstanceHandle(), 9997, buffer, 0);          // the module's own resources\n"
        "  FindResourceW(library, MAKEINTRESOURCEW(9996), RT_DIALOG);     // another library\n"
        "  LoadResourceText(given + 1);                                   // a sum with a variable\n"
        "  LoadResourceText(0);                                           // no text\n"
        "}\n"),
    "moddef/tests/probe_tests.cpp": "void Probe() { LoadResourceText(9995); }  // the tests' own bundle\n",
}
BUNDLE = {
    "resources/moddef/ENU/dialogs.kplrc": (
        "language 0x0409\n"
        "dialogex 153 0 0 100 50\n"
        "  caption \"Family\"\n"
        "end\n"
        "menu 202\n"
        "  popup \"&Edit\"\n"
        "    item 1 \"Copy\"\n"
        "  end\n"
        "end\n"
        "icon 206 solid 32 0xC02020\n"
        "bitmap 204 solid 16 16 0xC0C0C0\n"),
    "resources/moddef/ENU/strings.kplrc": (
        "language 0x0409\n"
        "string 8289 \"Caption\"\n"
        "string 8290 \"Text\"\n"
        "string 117 \"First\"\n"
        "string 118 \"Second\"\n"
        "string 102 \"One\"\n"
        "string 300 \"Defined\"\n"
        "string 400 \"Wrapped\"\n"),
}

# Each planted fault: the bundle line taken out, and the report it must give.
PLANTED = [
    ("string 8289 \"Caption\"\n", "moddef/Family.cpp:8: loads string 8289"),
    ("string 118 \"Second\"\n", "moddef/Family.cpp:10: loads string 118"),
    ("string 300 \"Defined\"\n", "moddef/Family.cpp:9: loads string 300"),
    ("string 400 \"Wrapped\"\n", "moddef/Family.cpp:11: loads string 400"),
    ("dialogex 153 0 0 100 50\n  caption \"Family\"\nend\n", "moddef/Family.cpp:6: loads dialog 153"),
    ("icon 206 solid 32 0xC02020\n", "moddef/Family.cpp:12: loads icon 206"),
    ("bitmap 204 solid 16 16 0xC0C0C0\n", "moddef/Family.cpp:14: loads bitmap 204"),
    ("menu 202\n  popup \"&Edit\"\n    item 1 \"Copy\"\n  end\nend\n", "moddef/Family.cpp:13: loads menu 202"),
]


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


def run_check(root):
    result = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, check=False)
    return result.returncode, result.stdout


class ResourceIdCheck(unittest.TestCase):
    def test_every_way_of_loading_an_id_that_the_bundle_holds_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**CODE, **BUNDLE})
            status, output = run_check(root)
            self.assertEqual(output, "")
            self.assertEqual(status, 0)

    def test_an_id_missing_from_the_shipped_bundle_is_named_where_it_is_loaded(self):
        for removed, report in PLANTED:
            with self.subTest(report=report), tempfile.TemporaryDirectory() as root:
                bundle = {name: text.replace(removed, "") for name, text in BUNDLE.items()}
                self.assertNotEqual(bundle, BUNDLE, "the planted line is in the bundle")
                write_tree(root, {**CODE, **bundle})
                status, output = run_check(root)
                self.assertEqual(status, 1, output)
                lines = output.splitlines()
                self.assertEqual(len(lines), 1, output)
                self.assertTrue(lines[0].startswith(report), output)
                self.assertTrue(lines[0].endswith("which the bundle of Quenmoor (ENU) lacks"), output)

    def test_an_id_only_a_tests_bundle_holds_is_missing(self):
        with tempfile.TemporaryDirectory() as root:
            bundle = {name: text.replace("string 8290 \"Text\"\n", "") for name, text in BUNDLE.items()}
            tests_bundle = {"moddef/tests/test_resources/ENU/texts.kplrc": "language 0x0409\nstring 8290 \"T\"\n"}
            write_tree(root, {**CODE, **bundle, **tests_bundle})
            status, output = run_check(root)
            self.assertEqual(status, 1)
            self.assertIn("moddef/Family.cpp:8: loads string 8290", output)

    @unittest.skipUnless(ROOT, "no tree given")
    def test_the_tree_loads_only_ids_its_bundles_hold(self):
        status, output = run_check(ROOT)
        self.assertEqual(output, "")
        self.assertEqual(status, 0)


if __name__ == "__main__":
    if not CHECKER:
        print(__doc__)
        sys.exit(2)
    unittest.main(argv=[sys.argv[0]], verbosity=1)
