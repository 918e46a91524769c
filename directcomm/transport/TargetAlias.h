// The alias of a browse path text "server!component\component\...": the path of the bridge a target is
// reached through, so that a target and its bridge can be told apart in the cached targets.
#pragma once
#include <string>

// Parts of this length or longer are not path parts the server makes.
inline constexpr size_t kTargetPathPartMax = 512;

// With more than four components (the server name counted) and a next-to-last component other than
// "Backplane" (any case): the path without its last two components and their separators. Otherwise, and for
// a null path, a path without '!' or with a part of kTargetPathPartMax characters or more: empty.
std::string ScoutlistPathAlias(const char* path);
