// The resources the drive file import dialog takes from the resource library of the plug-in that shows it: the
// same template and images in each, its texts and icon under each plug-in's own numbers.
#pragma once
#include "kpl/base/types.h"

inline constexpr UINT kFileImportTemplate = 9025;

struct FileImportResourceIds {
  UINT information;      // the hint over the trees
  UINT icon;             // beside the hint
  UINT fileTreeRoot;     // the file tree's root text
  UINT nothingToImport;  // the hint when every port matches
  UINT onlyRevisions;    // the hint when every port matches but in its firmware revision ("%s" the revisions)
  UINT reportTitleProject;  // the compare report's title of the project's device
  UINT reportTitleFile;     // and of the file's device
  UINT safetyCardWithoutPlace;  // an import refused: the file's safety option card ("%d" its port) has no place in
                                // the module's format
  UINT safetyCardNotKept;  // an import refused: the project's safety option card ("%d" its port), which its format
                           // must hold, would go and the file brings none
  UINT commModuleMoves;    // the hint's addition while the ticks move the project's communication module ("%d" from,
                           // "%d" to)
  UINT commModuleNoPort;   // an import refused: the file's device ticked at the communication module's port ("%d")
                           // leaves the module no free port to go to
  UINT commModuleFixed;    // an import refused: the file's device ticked at the communication module's port ("%d")
                           // would move a module that keeps its port
  UINT wholeDriveDrops;    // the hint's addition while the whole drive is taken: the project's devices that go with
                           // it ("%s" their ports)
  UINT wholeDriveAdds;     // the hint's addition while the whole drive is taken: the file's devices it adds where the
                           // project holds none ("%s" their ports and names)
  UINT importUndone;       // an import that failed after its first change and was taken back ("%s" the step that
                           // failed)
  UINT importPartlyUndone; // one that could not be taken back completely ("%s" the step that failed, "%s" what
                           // stayed changed)
  UINT commModuleNotLoaded;  // an import refused: the project's communication module ("%d" its port), whose stored
                             // data could not be read, would take the file's configuration with settings kept unknown
};

// The drive page's numbers.
inline constexpr FileImportResourceIds kDrivePageFileImportIds{8111, 9026, 8137, 8233, 8238, 8182, 8184, 8246, 8316,
                                                                 8335, 8336, 8338, 8337, 8340, 8341, 8342, 8343};
// The module definition's numbers.
inline constexpr FileImportResourceIds kModuleDefinitionFileImportIds{167, 206, 159, 168, 173, 169, 166, 201,
                                                                        202, 215, 216, 218, 217, 220, 221, 222, 223};
