// The host's sequences of calls and events: attaching a module's extension, adding a module, opening, applying,
// validating an import, deleting and saving. Each fires its events synchronously on the calling (UI) thread;
// what a plug-in does inside them may call back into the host at any depth.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Project.h"

namespace host {

// Creates and attaches the extension of a drive module (aggregated unless the project says otherwise). A class
// that is not registered leaves the module without extension (noted in the project) and answers its failure.
HRESULT AttachExtension(Project& project, Module& module);

struct AddOptions {
  LONG productType = 0;
  std::optional<LONG> productCode;
  std::u16string name;
  std::u16string address;
  std::u16string parent;  // name of a generic parent module, empty: the controller's network
  std::optional<LONG> configId;
  std::u16string fromFile;  // kept as the private "Filename" property
  bool define = true;
  // The module definition, run after the connection events when `define` is set (the caller's: the host's
  // sessions and plug-ins are not this library's business).
  std::function<void(Module&)> definitionStep;
};

// Adds a module: creation in the working layer, attach, pre-init, post-init, type definition and connection
// events, the caller's module definition step, the re-sent post-init, then the apply.
HRESULT AddModule(Project& project, const AddOptions& options, Module** added, std::string* error);

// Fires the events of a stored module after the project is read: attach, pre-init, post-init, then per
// connection new-connection and tag initialisations.
void AttachStoredModules(Project& project);

// The apply of a module: validate, pre-apply, commit (module, children, controller content), post-apply.
HRESULT ApplyModule(Project& project, Module& module);

// After an import or conversion: every drive module validates itself; its messages go to the output window;
// then everything is committed and the flags are cleared.
void ValidateAndCommitImport(Project& project);

// Deletes a module (committed at once). A bridge with modules under it stays (E_INVALIDARG, the reason in
// *error): they would be left without the network they sit on.
HRESULT DeleteModule(Project& project, Module& module, std::string* error = nullptr);

// Reads a project file and brings its modules to life (conversion of an older version included). For changes
// (the default) the project holds the file's lock from here until it goes, waiting a bounded time for another
// holder; a reader that will not save leaves it to others. Either way what was read is stamped.
bool OpenProject(Project& project, const std::string& path, bool import, std::string* error, bool forChanges = true);
// Flushes the views and writes the committed layer atomically, under the project's lock of the file (or one
// taken for the write); refused, and the file left as it is, when another program changed the file since the
// project read it, or when the file is read-only, and when it would write away what the project's conversion
// from an older version took from the file (the address of a multi-drive module: `Project::conversionLosses`),
// and when the next open would refuse a child module it writes (`UnreadableChildrenProblem`).
// Ends the "new in project" state of the saved modules.
bool SaveProject(Project& project, const std::string& path, bool pending, std::string* error);
// Why a save would lose what the file held before its conversion (the address of a multi-drive module of a
// version 19 file), naming each module; "" when a save may convert it. SaveProject refuses with it.
std::string ConversionLossProblem(const Project& project);

}  // namespace host
