/*
 * Lets MFC create the page at run time and gives the base page its dialog template.
 */
#include "PVPageDrive.h"

#include "DrivePageIds.h"

IMPLEMENT_DYNCREATE(CPVPageDrive, CPVBaseDrivePage)

CPVPageDrive::CPVPageDrive() : CPVBaseDrivePage(drivepage::kPageTemplate) {}

CPVPageDrive::~CPVPageDrive() = default;
