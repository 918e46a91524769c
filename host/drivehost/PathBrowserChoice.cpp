/*
 * Sets the path browser's choice on construction and clears it with nullopt on destruction, if the
 * server handle holds.
 */
#include "PathBrowserChoice.h"

#include "kpl/base/utf.h"

namespace host::drivehost {

PathBrowserChoice::PathBrowserChoice(const std::string& modulePath) {
  if (server_) server_->SetPathBrowserChoice(kpl::Utf16FromUtf8(modulePath));
}

PathBrowserChoice::~PathBrowserChoice() {
  if (server_) server_->SetPathBrowserChoice(std::nullopt);
}

}  // namespace host::drivehost
