// Keyboard and mouse state shared by the queues, the dialog manager and the UI driver.
#pragma once
#include "kpl/ui/messages.h"

namespace kpl::ui {

// Updates the key state for a key or mouse-button message taken from a queue.
void NoteInputMessage(const MSG& msg);
// The character a key types with the current key state (0 for none).
WCHAR CharacterForKey(UINT virtualKey, const BYTE* keyState);
// Whether the key is down in the current key state.
bool IsKeyDown(int virtualKey);

}  // namespace kpl::ui
