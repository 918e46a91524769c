// Choosing the edition whose client library the layer binds, at each start of the layer, by the
// initialisation record's edition mode; and the texts that say how it was chosen.
#pragma once
#include <string>

#include "kpl/base/types.h"

// Edition 1 or 2, falling back to the installed one (the runtime-configuration source then): the library's
// missing-entry count, 86, or 0x0BADBEEF when no edition is installed. Logs the library's versions and the
// load report into the packet log when there is one.
DWORD SelectEdition(DWORD edition, bool explicitInit);
// From the installation, or the user's edition file when both are installed; `chosen` gets the edition, 5
// when the edition file names none, 0 when nothing is installed.
DWORD SelectEditionAutomatically(DWORD* chosen);
// The edition the edition manager records: the missing-entry count, or 3 without a manager or an edition.
DWORD SelectEditionFromXml(const char* applicationName, bool ask);
// From now on the library is initialised for path splicing.
void SetPathSpliceInitMode();


// "- Classic/Enterprise Configuration - %s Option: <edition>" when the source is an explicit initialisation
// or the initialisation record, else empty.
std::string GetEditionOptionText();
// The edition manager's dump, or the one saved at its last release, else empty.
std::string GetEditionManagerText();
// The load report (CopyLoadReport into 1,024 bytes).
std::string GetWrapperManagerText();
// The option text, or the manager text when that is empty.
std::string GetEditionConfigurationText();
