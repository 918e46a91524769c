// The drive model's own texts: the resource id of each (CDriveInterface::LoadModelString) and the English text
// it stands for, used when the plug-in's resources lack the id.
#pragma once

#include "kpl/afx.h"
#include "kpl/win32.h"

namespace model_strings {

struct ModelText {
  UINT id;
  const char16_t* english;
};

// The caption and text of the question the model puts when a connected communication module's revision has no
// database (the cache tree and the instance made from a stored key ask the same), and the text for a peripheral.
inline constexpr ModelText kUnrecognizedCommModule{161, u"Unrecognized Comm Module"};
inline constexpr ModelText kCommModuleRevisionMissing{
    162, u"Could not find database for connected comm module\nrevision %d.%03d in port %d.\n\nUsing revision %d.%03d "
         u"instead."};
inline constexpr ModelText kPeripheralRevisionMissing{
    164, u"Could not find database for peripheral device\nrevision %d.%03d in port %d.\n\nUsing revision %d.%03d "
         u"instead."};
// A child module's text property when the drive database cannot name the device.
inline constexpr ModelText kUnknownDevice{178, u"Unknown"};
// The caption and text of the message of a failed save of the host's child modules.
inline constexpr ModelText kHostCaption{179, u"Brantel 5000"};
inline constexpr ModelText kSaveFailed{180, u"Failed to save changes to project."};
inline constexpr ModelText kHostDatabaseMissing{
    185, u"Host revision %d.%03d was not found. Please create a database or download one from web updates."};
inline constexpr ModelText kPeripheralDatabaseMissing{
    186, u"Peripheral %s at port %d revision %d.%03d was not found. Please create a database or download one from "
         u"web updates."};
inline constexpr ModelText kDatabaseUpdatesAddress{189, u"https://www.example.com/drive-database-updates/"};
// The warning when a change of the ports' automatic device configuration capability switched settings off that
// were on (the port number, then the settings named by the two texts after them, separated by ", ").
inline constexpr ModelText kAdcSwitchedOffDriveCannot{
    190, u"Port %d: %s switched off: this drive cannot do automatic device configuration."};
inline constexpr ModelText kAdcSwitchedOffNewlyCapable{
    191, u"Port %d: %s switched off: automatic device configuration starts off at a port that newly can do it."};
inline constexpr ModelText kAdcSettingEnabled{192, u"\"Enable Automatic Device Configuration\""};
inline constexpr ModelText kAdcSettingShutdownParent{193, u"\"Fail Drive Connection on Peripheral Error\""};
// The warning when a new rating of the drive left a peripheral at a port the drive no longer takes, which was
// removed (the port number, then the device's type name).
inline constexpr ModelText kPortInvalidForNewRating{
    196, u"Port %d: %s removed: the drive with its new rating does not take a device at this port."};
// The message when a device could not be moved to another port with what the project stores of it, because that
// could not be stored under the new port (the old port, then the new port twice).
inline constexpr ModelText kPortMoveRefused{
    197, u"The device at port %d could not be moved to port %d with what the project stores of it: that could not be "
         u"stored under port %d."};
// The message when the open refused a value the project stores (its name, its text, what is wrong with it).
inline constexpr ModelText kStoredValueRefused{
    198, u"The project stores %s as \"%s\", which %s: the drive configuration stored in the project is not "
         u"opened, and no change to it is saved."};
// The text a list shows for "no value" (a module text equal to it reads as empty).
inline constexpr ModelText kNone{1006, u"none"};
// The module name the model gives a module whose host module has none.
inline constexpr ModelText kDefaultModuleName{1008, u"ModuleName"};

// True when the format's only conversions are `count` integer ones ("%d", "%03d" and the like; "%%" allowed),
// so that a translated text cannot make the formatting read anything but the integers handed to it.
inline bool TakesIntegersOnly(const CString& format, int count) {
  int found = 0;
  const int length = format.GetLength();
  for (int i = 0; i < length; ++i) {
    if (format[i] != u'%') continue;
    if (++i >= length) return false;
    if (format[i] == u'%') continue;
    while (i < length && format[i] >= u'0' && format[i] <= u'9') ++i;
    if (i >= length || format[i] != u'd') return false;
    ++found;
  }
  return found == count;
}

}  // namespace model_strings
