// The key state table of the process and the characters keys type.
#include <array>
#include <cstring>
#include <mutex>

#include "kpl/ui/input.h"
#include "ui/input_state.h"

namespace kpl::ui {
namespace {

// Keeps one process-wide table of 256 key bytes and answers the Win32 keyboard calls from it.
// NoteInputMessage turns key and mouse-button messages into table changes through SetKey;
// GetKeyState, GetAsyncKeyState and the whole-table calls read or replace the same bytes under the
// same lock. In each byte 0x80 means down and 0x01 is the toggle. CharacterForKey works only on
// the state passed to it, so ToUnicode does not touch the table.
struct KeyState {
  std::mutex lock;
  std::array<BYTE, 256> keys{};
};

KeyState& TheKeys() {
  static auto* state = new KeyState;
  return *state;
}

void SetKey(int key, bool down) {
  KeyState& s = TheKeys();
  std::lock_guard<std::mutex> guard(s.lock);
  BYTE& entry = s.keys[static_cast<size_t>(key & 0xFF)];
  // Auto-repeat finds 0x80 already set and leaves the toggle alone: 0x00 becomes 0x81 on a press,
  // stays 0x81 on repeats and falls to 0x01 on release.
  if (down && (entry & 0x80) == 0) entry ^= 0x01;  // each press toggles
  entry = static_cast<BYTE>(down ? (entry | 0x80) : (entry & ~0x80));
}

}  // namespace

void NoteInputMessage(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      SetKey(static_cast<int>(msg.wParam), true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      SetKey(static_cast<int>(msg.wParam), false);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetKey(VK_LBUTTON, true);
      break;
    case WM_LBUTTONUP:
      SetKey(VK_LBUTTON, false);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      SetKey(VK_RBUTTON, true);
      break;
    case WM_RBUTTONUP:
      SetKey(VK_RBUTTON, false);
      break;
    case WM_MBUTTONDOWN:
      SetKey(VK_MBUTTON, true);
      break;
    case WM_MBUTTONUP:
      SetKey(VK_MBUTTON, false);
      break;
    default:
      break;
  }
}

WCHAR CharacterForKey(UINT key, const BYTE* state) {
  const bool shift = state != nullptr && (state[VK_SHIFT] & 0x80) != 0;
  const bool capsLock = state != nullptr && (state[VK_CAPITAL] & 0x01) != 0;
  const bool control = state != nullptr && (state[VK_CONTROL] & 0x80) != 0;
  if (key >= 'A' && key <= 'Z') {
    if (control) return static_cast<WCHAR>(key - 'A' + 1);
    // Shift and Caps Lock cancel each other out, so both together type a small letter.
    return static_cast<WCHAR>(shift != capsLock ? key : key - 'A' + 'a');
  }
  if (key >= '0' && key <= '9' && !shift) return static_cast<WCHAR>(key);
  switch (key) {
    case VK_SPACE: return u' ';
    case VK_TAB: return u'\t';
    case VK_RETURN: return u'\r';
    case VK_BACK: return u'\b';
    case VK_ESCAPE: return 0x1B;
    default: return 0;
  }
}

bool IsKeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" SHORT GetKeyState(int key) {
  KeyState& s = TheKeys();
  std::lock_guard<std::mutex> guard(s.lock);
  const BYTE entry = s.keys[static_cast<size_t>(key & 0xFF)];
  // 0xFF80 includes bit 15, so the SHORT is negative while the key is down; a key both down and
  // toggled gives 0xFF81.
  return static_cast<SHORT>(((entry & 0x80) != 0 ? 0xFF80 : 0) | (entry & 0x01));
}

extern "C" SHORT GetAsyncKeyState(int key) {
  return static_cast<SHORT>((GetKeyState(key) & 0x8000) != 0 ? 0x8000 : 0);
}

extern "C" BOOL GetKeyboardState(PBYTE state) {
  if (state == nullptr) return FALSE;
  KeyState& s = TheKeys();
  std::lock_guard<std::mutex> guard(s.lock);
  std::memcpy(state, s.keys.data(), s.keys.size());
  return TRUE;
}

extern "C" BOOL SetKeyboardState(const BYTE* state) {
  if (state == nullptr) return FALSE;
  KeyState& s = TheKeys();
  std::lock_guard<std::mutex> guard(s.lock);
  std::memcpy(s.keys.data(), state, s.keys.size());
  return TRUE;
}

extern "C" int ToUnicode(UINT virtualKey, UINT, const BYTE* keyState, LPWSTR buffer, int size, UINT) {
  const WCHAR c = CharacterForKey(virtualKey, keyState);
  if (c == 0 || buffer == nullptr || size < 1) return 0;
  buffer[0] = c;
  // A buffer of exactly one character gets no terminator, so callers must go by the returned
  // length.
  if (size > 1) buffer[1] = 0;
  return 1;
}
