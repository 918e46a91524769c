// The rules of the IP address control, apart from its window: four fields of 0 to 255 (each may be blank),
// per-field ranges, the field being typed into, and which field changes the parent is told of
// (IPN_FIELDCHANGED with the field and its value, a blank field reading 0).
//
// Typing: a digit goes into the current field (a field just entered is replaced by the first digit); the third
// digit completes the field and moves on to the next one. '.' or a blank completes a non-blank field and moves
// on; typed right after three digits moved on, it is that move's separator and moves no further (typing
// "255.255.255.0" gives that address whatever the fields held). Backspace removes the last digit. A field is checked when it is completed or left (another field is
// chosen, or the control loses the focus): a value outside its range becomes the nearer end of the range, and
// the parent is told when the field's value differs from what it was when the field was entered.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::ui::controls {

class KPL_API IpAddressModel {
 public:
  static constexpr int kFields = 4;

  // A field change the parent is told of.
  struct FieldChange {
    int field;
    int value;  // 0 for a blank field
  };

  // IPM_SETADDRESS: fields from the packed address (first field in the high byte).
  void SetAddress(uint32_t address);
  // IPM_GETADDRESS: the packed address with blank fields as 0.
  uint32_t Address() const;
  // The number of non-blank fields (the answer of IPM_GETADDRESS).
  int FilledFields() const;
  // IPM_CLEARADDRESS.
  void Clear();
  // IPM_ISBLANK.
  bool IsBlank() const;
  // IPM_SETRANGE: false for a bad field or low > high.
  bool SetRange(int field, int low, int high);
  std::optional<int> Field(int field) const;
  // Puts a value into a field, raised or lowered into its range; no change is told. False for a bad field.
  bool SetField(int field, int value);

  // WM_SETTEXT: "a.b.c.d"; each part that is a number of 0 to 255 fills its field, any other part leaves
  // its field blank; missing parts are blank.
  void SetText(std::u16string_view text);
  // WM_GETTEXT: "a.b.c.d" with blank fields as 0.
  std::u16string Text() const;

  // IPM_SETFOCUS: enters a field (leaving the current one, which may tell the parent). -1 or a bad field
  // keeps the current one.
  std::vector<FieldChange> EnterField(int field);
  int currentField() const { return current_; }
  std::vector<FieldChange> TypeChar(char16_t c);
  // WM_KILLFOCUS: leaves the current field.
  std::vector<FieldChange> LoseFocus();

 private:
  std::vector<FieldChange> Leave();
  void Begin(int field);

  std::array<std::optional<int>, kFields> fields_{};
  std::array<std::pair<int, int>, kFields> ranges_{{{0, 255}, {0, 255}, {0, 255}, {0, 255}}};
  int current_ = 0;
  std::optional<int> entered_;   // the current field's value when it was entered
  std::u16string typed_;         // the current field's digits
  bool replaceOnType_ = true;    // the next digit replaces the field
  bool movedByDigits_ = false;   // the field was just entered because three digits completed the one before
  bool active_ = false;          // a field is being edited
};

}  // namespace kpl::ui::controls
