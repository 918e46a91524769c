// The list steps the peripheral selection dialogs share: a drive database list asked for and read (the
// configuration codes with the empty-list retry in language 0, the peripheral revisions), and a combo box
// filled with its items.
#pragma once
#include <vector>

#include "PeripheralSelectionTexts.h"
#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"

namespace peripheral_selection {

// The configuration codes of (brand, language, family) at revision 0.0. An empty list in a language other
// than 0 is asked again once in language 0, and `language` becomes 0. FALSE (traced under `tag`) when the
// server fails or the list is refused; items whose code cannot be read are left out (traced).
BOOL RequestConfigCodeItems(IQXDriveDBManager* manager, LONG brand, LONG& language, LONG family,
                            std::vector<ListedItem>& items, const WCHAR* tag);

// The revisions of the peripheral (brand, language, family, configuration), added to the emptied combo box
// with their entry numbers as item data. FALSE (traced under `tag`) when the server fails or the list is
// refused; items whose revision cannot be read are left out (traced).
BOOL LoadRevisionItems(IQXDriveDBManager* manager, LONG brand, LONG language, LONG family, LONG config,
                       CComboBox& combo, std::vector<ListedItem>& items, const WCHAR* tag);

// The revision of the combo box's selected text; FALSE when nothing is selected or the text does not split.
BOOL SelectedRevision(CComboBox& combo, RevisionNumbers& revision);

}  // namespace peripheral_selection
