// The file names of the node file dialogs: the ".dno" a name without any '.' gets, the pattern of one file type
// of a filter, and the rewrite of the typed name when the user picks another file type. Pure functions, so that
// the save-as dialog, its tests and the fuzz target share them.
#pragma once
#include "kpl/afx.h"

namespace drivepage {

inline constexpr WCHAR kNodeFileExtension[] = u"dno";

// `name` with ".dno" appended when it holds no '.' at all.
CString WithNodeFileExtension(const CString& name);

// The pattern (second field) of the `index`-th description and pattern pair (1 = the first) of `filter`, whose
// fields are separated by '|' or by zeros; empty when there is no such pair.
CString FilterPattern(const CString& filter, int index);

// `name` without the double quotes around it; *quoted tells whether there were any.
CString UnquotedFileName(const CString& name, bool* quoted);

// The name after a change from the file type of `oldPattern` to that of `newPattern`: the old pattern's last four
// characters cut from its end when it ends with them, then the new pattern's last four appended unless the name
// as typed already ended with them. A pattern shorter than four characters, or a name shorter than the part to
// cut or compare, leaves the name as it is.
CString RewriteNameForFileType(const CString& name, const CString& oldPattern, const CString& newPattern);

}  // namespace drivepage
