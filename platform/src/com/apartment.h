// The calling thread's apartment, as the activation code asks about it.
#pragma once

namespace kpl::com {

// Whether the calling thread has entered an apartment (and not yet left it).
bool InApartment();

}  // namespace kpl::com
