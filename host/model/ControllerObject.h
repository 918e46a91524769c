// The host's controller object: IDispatch only, with the properties of the controller's project by object id
// and path (module properties by UId, controller content by XPath).
#pragma once
#include <string>

#include "kpl/com.h"

namespace host {
class Project;
CComPtr<IUnknown> CreateControllerObject(Project& project);
// Cuts the object off its project (later calls fail).
void DetachControllerObject(IUnknown* object);
// The controller-to-module path of a module as hex text, through the bridges it sits under (a node-addressed
// bridge without a node network to join sits in the chassis of the controller or of its Ethernet bridge); false
// for a module on a network that does not route, or an Ethernet-addressed module whose address is no IP address,
// with the reason in *why when given.
bool DirectCommPathExtension(const Project& project, LONG uid, std::u16string& path, std::string* why = nullptr);
}  // namespace host
