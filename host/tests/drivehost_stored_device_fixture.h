// A drive project whose devices store what a test can change and find again: Drive1 with a datalink and a human
// interface module, or a multi-drive module whose own object holds its communication module, each prepared once
// by drivehost; the parts of a saved file that hold what a drive module stores, and the faults that keep a
// device's stored data from being loaded.
#pragma once

#include <map>
#include <set>
#include <string>

#include "drivehost_fixture.h"
#include "drivehost_network_parts.h"
#include "drivehost_project_facts.h"

namespace host::testing {

// Add Peripheral from the drive item's pop-up menu, the drive database server answering with a human interface
// module for port 3.
inline constexpr char kAddPeripheralHumanInterfaceAtPort3[] =
    "ddb-answer UI-10 \"<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>0"
    "</FamilyCode><ConfigCode>19</ConfigCode></DeviceIdentity></Devices>\" 3\n"
    "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32000 }\n";

// The host cannot give a device's script 20 (the adapter's holds its config object): the first read of the
// adapter's (child 5), of the peripheral's (child 3), or every read.
inline constexpr char kAdapterScript20Fault[] = "--fault 'IConfigScript.GetScript[20]@child 5=E_FAIL:\"x\"' ";
inline constexpr char kPeripheralScript20Fault[] = "--fault 'IConfigScript.GetScript[20]@child 3=E_FAIL:\"x\"' ";
inline constexpr char kEveryScript20Fault[] = "--fault 'IConfigScript.GetScript[20]*0=E_FAIL:\"x\"' ";
// The host cannot give the drive's own script (Drive1's script 10, which holds its datalinks).
inline constexpr char kDriveScriptFault[] = "--fault 'IConfigScript.GetScript[10]@module Drive1=E_FAIL:\"x\"' ";

class DriveHostStoredDevices : public DriveHostFixture {
 protected:
  // p.xml: Drive1 (type 123, code 276) at configuration 10 with datalink A ticked and parameter 5 in its first
  // input word (the adapter at port 5 stores the enable in script 20), and a human interface module at port 3.
  void PrepareDriveWithDatalinkAndPeripheral() {
    Prepare("load_keeps", [this] {
      Write("datalink.txt",
            "dialog 153 { grid 219 { choose 1 2 \"Configuration 10\" }; "
            "grid 221 { click 4 1; choose 4 2 \"Parameter5 - 5\" }; press 1 }\nmsgbox any { answer 6 }\n");
      Write("him.txt", kAddPeripheralHumanInterfaceAtPort3);
      Write("cancel.txt", "dialog 153 { press 2 }\n");
      for (const char* command :
           {"register", "new p.xml", "add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define",
            "define p.xml Drive1 --ui datalink.txt", "page p.xml Drive1 --page drive --ui him.txt",
            "apply p.xml Drive1"}) {
        std::string out;
        ASSERT_EQ(Run(command, &out), 0) << command << "\n" << out;
      }
    });
  }

  // p.xml: the multi-drive module MD at node 5 of the node network bridge Dnb (projected.xml, the drive system's
  // network), its communication module the node adapter 0/140 at port 5, which the module's own object holds.
  void PrepareMultiDriveModule() {
    Prepare("load_keeps_multidrive", [this] {
      Write("projected.xml", MultiDriveSystemNetwork(""));
      Write("slot.txt", kMultiDriveSlotScript);
      std::string out;
      ASSERT_EQ(Run("register", &out), 0) << out;
      ASSERT_EQ(RunSession("--network projected.xml",
                           {"new p.xml", "add p.xml --type 7 --name Dnb --address 4",
                            "add p.xml --type 136 --code 35840 --name MD --address 5 --parent Dnb --ui slot.txt"},
                           &out),
                0)
          << out;
    });
  }
  // The module's own part of the element of module `name`: up to its children.
  static std::string OwnPartOf(const std::string& text, const std::string& name) {
    const size_t tag = text.find(" Name=\"" + name + "\"");
    if (tag == std::string::npos) return "";
    const size_t start = text.rfind("<Module ", tag);
    return text.substr(start, text.find("<Children>", start) - start);
  }
  // The properties a module's own object stores, by name (their order in the file is the host's).
  static std::map<std::string, std::string> OwnPropertiesOf(const std::string& text, const std::string& name) {
    std::map<std::string, std::string> properties;
    const std::string own = OwnPartOf(text, name);
    const size_t start = own.find("<public>"), end = own.find("</public>");
    if (start == std::string::npos || end == std::string::npos) return properties;
    for (size_t at = own.find('<', start + 8); at < end;) {
      const size_t close = own.find('>', at);
      const std::string property = own.substr(at + 1, close - at - 1);
      if (property.empty() || property.back() == '/') {  // an empty one
        properties[property.substr(0, property.size() - 1)] = "";
        at = own.find('<', close);
        continue;
      }
      const size_t value = close + 1, valueEnd = own.find("</" + property + ">", value);
      if (valueEnd == std::string::npos) break;
      properties[property] = own.substr(value, valueEnd - value);
      at = own.find('<', valueEnd + property.size() + 3);
    }
    return properties;
  }
  // The configuration scripts of a module's own object, as the file holds them.
  static std::string OwnScriptsOf(const std::string& text, const std::string& name) {
    const std::string own = OwnPartOf(text, name);
    const size_t start = own.find("<ConfigScript>");
    return start == std::string::npos ? "" : own.substr(start, own.find("</ConfigScript>") - start);
  }

  // The text of the element `<Module UId="uid" ...>` with its children ("" when the file has none).
  static std::string ModuleOf(const std::string& text, int uid) {
    const size_t start = text.find("<Module UId=\"" + std::to_string(uid) + "\"");
    if (start == std::string::npos) return "";
    int depth = 0;
    for (size_t at = start; at < text.size();) {
      const size_t open = text.find("<Module ", at), close = text.find("</Module>", at);
      if (close == std::string::npos) return "";
      if (open < close) {
        ++depth;
        at = open + 1;
        continue;
      }
      if (--depth == 0) return text.substr(start, close + 9 - start);
      at = close + 1;
    }
    return "";
  }
  // The definition of the data type `name` in the file ("" when it has none).
  static std::string DataTypeOf(const std::string& text, const std::string& name) {
    const size_t start = text.find("<DataType Name=\"" + name + "\">");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find("</DataType>", start) + 11 - start);
  }
  static std::string AttributeOf(const std::string& element, const std::string& name) {
    const size_t at = element.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 3;
    return element.substr(from, element.find('"', from) - from);
  }
  // The data types Drive1's (UId 1) connection names, as the file defines them.
  static std::string ConnectionTypes(const std::string& text) {
    const std::string drive = ModuleOf(text, 1);
    const std::string connection = drive.substr(0, drive.find("/>", drive.find("<Connection ")));
    return DataTypeOf(text, AttributeOf(connection, "InputType")) + "\n" +
           DataTypeOf(text, AttributeOf(connection, "OutputType"));
  }
  // What the file stores of Drive1 (UId 1): its module with its devices, and the data types its connection names.
  static std::string DriveStored(const std::string& text) { return ModuleOf(text, 1) + "\n" + ConnectionTypes(text); }
  // The human interface module (UId 3) given a script 20 of its own where its defaults have an empty one, so that
  // a save writing its defaults over what it stores shows.
  static void GiveThePeripheralAScript20(std::string& text) {
    const std::string peripheral = ModuleOf(text, 3);
    std::string edited = peripheral;
    Replace(edited, "<Script Id=\"20\" Kind=\"8\"/>",
            "<Script Id=\"20\" Kind=\"8\"><Immediate Service=\"16\" Path=\"20932500ffff3001\" Data=\"0102\"/>"
            "</Script>");
    Replace(text, peripheral, edited);
  }
  // The facts of Drive1 and its devices that differ between two files, for a readable failure.
  static std::set<std::string> DriveFactsChanged(const std::string& before, const std::string& after) {
    std::set<std::string> changed;
    for (const std::string& fact :
         ChangedFacts(StoredFacts(before), StoredFacts(after)))
      if (fact.rfind("Drive1", 0) == 0) changed.insert(fact);
    return changed;
  }
};

}  // namespace host::testing
