// The property over generated setter calls: what a plug-in may set through the host's objects (each setter, with
// values at, past and far past the ranges the project file keeps, texts of every kind) is either refused, leaving
// the project as it was, or applied, saved, and opened again with the same values. A setter that takes what the
// next open refuses loses the user's project. CI runs fixed seeds; KPL_PROJECT_EDIT_SEEDS=N runs N, as the
// generated edits of project_file_edit_tests.cpp do.
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "Objects.h"
#include "ProjectFile.h"
#include "kpl/base/utf.h"
#include "model_fixture.h"
#include "project_edit_seeds.h"

namespace host::test {
namespace {

// The one source of chance in a round: the module, the setter and its arguments all come from a
// generator seeded with the round's number, so a number named in a failure replays that round.
// Adding, removing or moving a draw changes what the numbers after it mean, and an old failing
// number then stands for another case.
class Draw {
 public:
  explicit Draw(uint64_t seed) : m_random(seed) {}
  // Gives 0 to count - 1. The count must not be 0, which would divide by zero, so callers test a
  // list for being empty before they pick from it, or add 1 to a size.
  size_t Pick(size_t count) { return static_cast<size_t>(m_random() % count); }
  bool Coin() { return Pick(2) == 0; }

  // A number at, next to or far from a limit some value of the file has, or any at all.
  LONG Number(const std::vector<LONG>& near = {}) {
    // Case 1 below gives these as they stand and case 2 moves one by a step, so 65535 in the table
    // also brings 65534 and 65536. A new limit in the file's reader is drawn far more often once
    // its number stands here.
    static const LONG kEdges[] = {0,     1,     2,      3,      4,      7,      8,       15,         16,
                                  31,    99,    100,    109,    127,    254,    255,     256,        1000,
                                  65535, 65536, 750000, 750001, 999,    20000,  0x1000075, 16777332, 0x7FFFFFFF,
                                  -1,    -255,  INT32_MIN};
    switch (Pick(5)) {
      case 0:
        // A caller's own numbers, such as the configuration ids of the module's type, come one
        // time in five. With no list the case falls through, and the table then takes two draws in
        // five.
        if (!near.empty()) return near[Pick(near.size())];
        [[fallthrough]];
      case 1:
        return kEdges[Pick(std::size(kEdges))];
      case 2: {
        const LONG edge = kEdges[Pick(std::size(kEdges))];
        return edge == INT32_MIN ? edge : edge + (Coin() ? 1 : -1);
      }
      case 3:
        // 0 to 299, which falls on both sides of what a byte holds.
        return static_cast<LONG>(Pick(300));
      default:
        // The low 32 bits of the draw, so negative numbers come about as often as positive ones.
        return static_cast<LONG>(static_cast<uint32_t>(m_random()));
    }
  }

  // A text of the kind a plug-in may hand over: names, addresses, markup, line ends, controls, NULs, lone
  // surrogates, long ones.
  std::u16string Text(const std::vector<std::u16string>& near = {}) {
    // Built from literals, which end at their first NUL, so no entry can hold one; case 3 below
    // puts NULs in.
    static const std::u16string kTexts[] = {
        u"",          u"A",        u"Drive_2",      u"a b",          u"<&>\"'",      u"a\r\nb",    u"a\rb",
        u"x\ty",      u"\x01",     u"\x7F",         u"\u00E9t\u00E9", u"]]>",        u" lead",     u"trail ",
        u"123",       u"_x",       u"192.168.1.20", u"192.168.1.0020", u"10.0.0.300", u"4",        u"0",
        u"255",       u"99",       u"100",          u"007",          u"Br",          u"M142",      u"\uFFFE",
        u"\uFFFF",    u"&#10;",    u"a\nb",         u"Port 3 name"};
    std::u16string text;
    switch (Pick(6)) {
      case 0:
        // As in Number: the caller's texts come one time in six, and without them the table takes
        // three draws in six instead of two. Most calls need a fitting text to get past the first
        // check at all.
        if (!near.empty()) return near[Pick(near.size())];
        [[fallthrough]];
      case 1:
      case 2:
        return kTexts[Pick(std::size(kTexts))];
      case 3:
        text = kTexts[Pick(std::size(kTexts))];
        // Puts one character anywhere, the end included (hence size + 1). It is a NUL or a code
        // unit from D800 to DFFF; as the table holds no surrogates, the one put in has no partner.
        text.insert(Pick(text.size() + 1), 1, Coin() ? u'\0' : static_cast<char16_t>(0xD800 + Pick(0x800)));
        return text;
      case 4:
        // 1 to 3000 copies of one letter, for texts much longer than a byte can count.
        return std::u16string(1 + Pick(3000), static_cast<char16_t>(u'a' + Pick(26)));
      default:
        // 0 to 11 characters below 0x80, so control characters and NULs come among the letters,
        // and the text may be empty.
        for (size_t i = Pick(12); i > 0; --i) text += static_cast<char16_t>(Pick(0x80));
        return text;
    }
  }

  // The length runs from 0 to most, both included. An empty vector may give a null data(), which
  // then goes to the setter with the size 0.
  std::vector<BYTE> Bytes(size_t most) {
    std::vector<BYTE> bytes(Pick(most + 1));
    for (BYTE& b : bytes) b = static_cast<BYTE>(m_random());
    return bytes;
  }

  // Draws a type first and then a value of it, so that rare types come as often as common ones.
  // The casts cut Number down to the type: 65535 becomes -1 as a short, and -1 becomes 4294967295
  // as a ULONG.
  CComVariant Value() {
    switch (Pick(14)) {
      // Only a pointer is passed, so a text with a NUL inside ends there; Bstr below keeps the
      // whole text where a setter takes a BSTR.
      case 0: return CComVariant(Text().c_str());
      case 1: return CComVariant(Number());
      case 2: {
        // Values that a number written with too few digits would change (0.30000000000000004), the
        // ends of the range, a negative zero, and NaN and infinity. NaN is one that put_Property
        // refuses, as project_file_tests.cpp expects.
        static const double kDoubles[] = {0.1, 0.30000000000000004, -0.0, 1e308, 5e-324, 1.7976931348623157e308,
                                          std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, 123456789012345678.0};
        return CComVariant(kDoubles[Pick(std::size(kDoubles))]);
      }
      // Most sevenths have no exact float, so the text in the file must carry enough digits to
      // give the same float back.
      case 3: return CComVariant(static_cast<float>(Number()) / 7.0f);
      case 4: return CComVariant(Coin());
      case 5: return CComVariant(static_cast<short>(Number()));
      case 6: return CComVariant(static_cast<BYTE>(Number()));
      case 7: return CComVariant(static_cast<ULONG>(Number()));
      case 8: return CComVariant(static_cast<LONGLONG>(m_random()));
      case 9: return CComVariant(static_cast<ULONGLONG>(m_random()));
      case 10: {
        CComVariant date;
        // A date is a type put_Property refuses with DISP_E_TYPEMISMATCH, as
        // project_file_tests.cpp expects of this same value, so this case exercises the refusal.
        date.vt = VT_DATE;
        date.date = 45000.5;
        return date;
      }
      case 11: {
        CComVariant empty;
        empty.vt = Coin() ? VT_EMPTY : VT_NULL;
        return empty;
      }
      case 12: return CComVariant(static_cast<char>(Number()));
      default: return CComVariant(static_cast<USHORT>(Number()));
    }
  }

 private:
  std::mt19937_64 m_random;
};

// The length is passed along, so NULs inside the text reach the setter; from the pointer alone the
// copy would end at the first one.
CComBSTR Bstr(const std::u16string& text) { return CComBSTR(static_cast<int>(text.size()), text.data()); }

// What a plug-in calls, on one module of the project.
struct Setter {
  // Names the setter in a failure and is its key in the tally, so calls that share an entry, such
  // as the module flags, are counted together.
  const char* name;
  // Asked before call, which relies on the answer: several calls use an interface they fetch
  // without testing it for null.
  std::function<bool(Module&)> applies;
  // A failing result means refused, and the test then demands that the pending project is
  // unchanged. A call that has changed something must therefore not return a failure. E_FAIL is
  // also returned where the module lacks what the setter needs.
  std::function<HRESULT(Module&, Draw&)> call;
};

bool TopLevel(Module& m) { return m.kind() != ModuleKind::Child; }
bool Drive(Module& m) { return m.IsDrive(); }
bool Any(Module&) { return true; }
bool Child(Module& m) { return m.kind() == ModuleKind::Child; }

// The ids the module's type does know, for Number to draw from: few other numbers would be taken,
// and the save and reopening after a success would hardly be tried. It is empty for a module
// without a type, and Number then uses its own table.
std::vector<LONG> ConfigIds(Module& m) {
  std::vector<LONG> ids;
  if (m.type() != nullptr)
    for (const TypeDefinitionRow& row : m.type()->rows) ids.push_back(row.configId);
  return ids;
}

// The field keys of the module's type, given to Text for the same reason as the ids above.
std::vector<std::u16string> FieldKeys(Module& m) {
  std::vector<std::u16string> keys;
  if (m.type() != nullptr)
    for (const TypeDefinitionField& field : m.type()->fields) keys.push_back(field.key);
  return keys;
}

// The definition the module itself hands out: what is set through it needs no ApplyTypeDefinition,
// unlike the editable copy used further down.
CComPtr<ITypeDefinition> LiveDefinition(Module& m) {
  CComPtr<ITypeDefinition> definition;
  m.get_TypeDefinitionInterface(&definition);
  return definition;
}

// The script the seed's drives hold (null for a module without one).
CComPtr<IConfigScriptMessageList> ScriptOf(Module& m) {
  CComPtr<IConfigScript> script;
  m.get_ConfigScript(&script);
  CComPtr<IUnknown> unknown;
  // Seed() calls StoreScript for M142 alone. The result is not looked at, as the null test below
  // decides whether there is a script.
  script->GetScript(10, &unknown);
  CComPtr<IConfigScriptMessageList> list;
  if (unknown != nullptr) unknown->QueryInterface(&list);
  return list;
}

// The test picks an entry by its index, so adding or moving one changes which setter each seed
// number runs.
const std::vector<Setter>& Setters() {
  static const std::vector<Setter> setters = {
      {"ITypeDefinition.put_ConfigID", TopLevel,
       [](Module& m, Draw& d) { return LiveDefinition(m)->put_ConfigID(d.Number(ConfigIds(m))); }},
      {"ITypeDefinition.put_MajorRevision", TopLevel,
       [](Module& m, Draw& d) { return LiveDefinition(m)->put_MajorRevision(d.Number()); }},
      {"ITypeDefinition.put_FieldChoice", TopLevel,
       [](Module& m, Draw& d) {
         return LiveDefinition(m)->put_FieldChoice(Bstr(d.Text(FieldKeys(m))), d.Number({0, 1, 2, 3}));
       }},
      {"IModule.ApplyTypeDefinition of an edited copy", TopLevel,
       [](Module& m, Draw& d) {
         // A refusal may come from the copy or from ApplyTypeDefinition. Either way the module
         // must stay as it was, so an apply that fails halfway through shows up as a change.
         CComPtr<ITypeDefinition> copy;
         if (FAILED(m.GetEditableTypeDefinition(&copy))) return E_FAIL;
         const HRESULT hr = d.Coin() ? copy->put_ConfigID(d.Number(ConfigIds(m)))
                                     : copy->put_FieldChoice(Bstr(d.Text(FieldKeys(m))), d.Number({0, 1, 2}));
         return FAILED(hr) ? hr : m.ApplyTypeDefinition(copy);
       }},
      {"IModule.put_UserName", Any, [](Module& m, Draw& d) { return m.put_UserName(Bstr(d.Text())); }},
      {"IModule.put_UserDescription", Any, [](Module& m, Draw& d) { return m.put_UserDescription(Bstr(d.Text())); }},
      {"IModule.put_MinorRevision", Any, [](Module& m, Draw& d) { return m.put_MinorRevision(d.Number()); }},
      {"IModule.put_KeyingID", Any, [](Module& m, Draw& d) { return m.put_KeyingID(d.Number({0, 1, 2, 3})); }},
      {"IModule flags", Any,
       [](Module& m, Draw& d) {
         const VARIANT_BOOL flag = d.Coin() ? VARIANT_TRUE : VARIANT_FALSE;
         switch (d.Pick(6)) {
           case 0: return m.put_Critical(flag);
           case 1: return m.put_Inhibit(flag);
           case 2: return m.put_UnicastUnavailable(flag);
           case 3: return m.put_DrivesADCMode(flag);
           case 4: return m.put_DrivesADCEnabled(flag);
           default: return m.put_ShutdownParentOnFault(flag);
         }
       }},
      {"IExtendedProperties.put_Property", Any,
       [](Module& m, Draw& d) {
         // Seed() gives modules Text and Real, so the drawn value may replace a stored one of
         // another type; Whole is a name Seed() does not put.
         const std::u16string name = d.Text({u"Text", u"Real", u"Whole"});
         return m.put_Property(Bstr(name), d.Value());
       }},
      {"IExtendedProperties.RemoveProperty", Any,
       [](Module& m, Draw& d) { return m.RemoveProperty(Bstr(d.Text({u"Text", u"Real"}))); }},
      {"ISafetyDrivesKPLOnly.SetSafetyKey", Drive,
       [](Module& m, Draw& d) {
         return m.SetSafetyKey(d.Number(), d.Number(), d.Number(), d.Number(), d.Number(), d.Number(), d.Number());
       }},
      {"IPort.put_Address", Any,
       [](Module& m, Draw& d) {
         CComPtr<IPort> port;
         m.get_Port(&port);
         return port->put_Address(Bstr(d.Text({u"192.168.1.21", u"192.168.1.200", u"5", u"98", u"3"})));
       }},
      {"IConnection.put_RPI", TopLevel,
       [](Module& m, Draw& d) {
         CComPtr<IConnection> connection;
         if (FAILED(m.get_ConnectionInterface(0, &connection))) return E_FAIL;
         return connection->put_RPI(d.Number({1000, 750000, 999, 750001}));
       }},
      {"IConfigScript.CreateSignature", Drive,
       [](Module& m, Draw& d) {
         CComPtr<IConfigScript> script;
         m.get_ConfigScript(&script);
         const std::vector<BYTE> bytes = d.Bytes(40);
         // The bit count is drawn apart from the bytes, so the two need not agree: 128 bits may
         // come with 3 bytes or with none.
         return script->CreateSignature(d.Number({100, 101}), d.Number({128, 0, 64}), static_cast<ULONG>(bytes.size()),
                                        bytes.data());
       }},
      {"IConfigScript.CreateScript", Drive,
       [](Module& m, Draw& d) {
         CComPtr<IConfigScript> script;
         m.get_ConfigScript(&script);
         CComPtr<IUnknown> created;
         // On M142 the id 10 is already in use and 11 is free, so both a repeated and a new script
         // are asked for.
         return script->CreateScript(d.Number({8}), d.Number({10, 11}), &created);
       }},
      {"IConfigScript.DeleteScript", Drive,
       [](Module& m, Draw& d) {
         CComPtr<IConfigScript> script;
         m.get_ConfigScript(&script);
         return script->DeleteScript(d.Number({10}));
       }},
      {"IConfigScriptMessageList.Append", Drive,
       [](Module& m, Draw& d) {
         CComPtr<IConfigScriptMessageList> list = ScriptOf(m);
         if (list == nullptr) return E_FAIL;
         const std::vector<BYTE> path = d.Bytes(300), data = d.Bytes(300);
         // Half the time this is the vector's own size cut to a byte: 300 bytes give 44, and the
         // list sees only the first 44. Otherwise it is the low byte of any number.
         const BYTE pathSize = d.Coin() ? static_cast<BYTE>(path.size()) : static_cast<BYTE>(d.Number());
         const BYTE dataSize = d.Coin() ? static_cast<BYTE>(data.size()) : static_cast<BYTE>(d.Number());
         // The list gets a bare pointer and a size, so a size above the vector's would make it
         // read past the end. A drawn size of 255 for 10 bytes stops here.
         if (pathSize > path.size() || dataSize > data.size()) return E_FAIL;  // a caller's own fault, not tally
         switch (d.Pick(3)) {
           case 0: return list->AppendImmediateData(static_cast<BYTE>(d.Number()), pathSize, path.data(), dataSize,
                                                    data.data());
           case 1: return list->AppendDelay(d.Number({0, 500}));
           default: return list->AppendSetSignature(static_cast<BYTE>(d.Number()), pathSize, path.data(), dataSize,
                                                     data.data(), d.Number({100}));
         }
       }},
      {"IConfigurableCIPKey", Child,
       [](Module& m, Draw& d) {
         CComPtr<IConfigurableCIPKey2> key;
         if (FAILED(CComPtr<IUnknown>(m.Unknown()).QueryInterface(&key))) return E_FAIL;
         switch (d.Pick(6)) {
           case 0: return key->put_VendorID(d.Number());
           case 1: return key->put_ProductType(d.Number());
           case 2: return key->put_ProductCode(d.Number());
           case 3: return key->put_MajorRevision(d.Number());
           case 4: return key->put_MinorRevision(d.Number());
           default: return key->put_ProductName(Bstr(d.Text()));
         }
       }},
      {"IModule.CreateChildModule and AddChildModule", Drive,
       [](Module& m, Draw& d) {
         CComPtr<IUnknown> child;
         HRESULT hr = m.CreateChildModule(d.Number({1}), 0, d.Number({28, 31}), &child);
         if (FAILED(hr)) return hr;
         CComPtr<ITopology> topology;
         child->QueryInterface(&topology);
         CComPtr<IPort> port;
         topology->get_Port(&port);
         // A plug-in gives the port before the add, or just after it, or not at all.
         const int given = static_cast<int>(d.Pick(3));
         // Port 4 is the one the seed's own child holds, and 05 is port 5 written with a leading
         // zero, so taken and oddly written ports are tried too.
         const std::u16string address = d.Text({u"5", u"6", u"4", u"255", u"05"});
         // Nothing belongs to the project yet, so a refused port may end the call as a failure:
         // the child is simply released.
         if (given == 0 && FAILED(hr = port->put_Address(Bstr(address)))) return hr;
         if (FAILED(hr = m.AddChildModule(child))) return hr;
         // The child is in the project by now, so a refused port must not turn the call into a
         // failure, which the test would report as a refusal after a change. A child left without
         // a usable port is caught by UnreadableChildrenProblem after the commit.
         if (given == 1) port->put_Address(Bstr(address));
         return S_OK;
       }},
      {"ITagInitialize.ImportDataType", TopLevel,
       [](Module& m, Draw& d) {
         CComPtr<IConnection> connection;
         if (FAILED(m.get_ConnectionInterface(0, &connection))) return E_FAIL;
         CComPtr<ITag> tag;
         connection->get_InputTagInterface(&tag);
         CComPtr<ITagInitialize> init;
         if (tag == nullptr || FAILED(tag->QueryInterface(&init))) return E_FAIL;
         const std::u16string name = d.Text({u"UDT_Two", u"UDT_One"});
         // The texts are joined in without escaping, so a name such as <&>"' gives text that is
         // not well-formed XML; the import meets broken markup as well as odd names.
         const std::u16string xml = u"<DataType Name=\"" + name + u"\"><Members><Member Name=\"" + d.Text({u"m"}) +
                                    u"\" DataType=\"" + d.Text({u"DINT", u"REAL"}) + u"\"/></Members></DataType>";
         // Half the time the text built above; otherwise Text picks, which gives it one time in
         // six and else something that is mostly no data type at all.
         return init->ImportDataType(Bstr(d.Coin() ? xml : d.Text({xml})));
       }},
      {"ITagInitialize.ImportValue", TopLevel,
       [](Module& m, Draw& d) {
         CComPtr<ITag> tag;
         if (FAILED(m.get_ConfigTagInterface(&tag))) return E_FAIL;
         CComPtr<ITagInitialize> init;
         if (FAILED(tag->QueryInterface(&init))) return E_FAIL;
         return init->ImportValue(Bstr(d.Text({u"01 02 FF", u"00"})), 0);
       }},
  };
  return setters;
}

// Makes what is pending the committed layer, the one WriteProjectXml writes unless asked for the
// pending one. The controller's layer, tags and data types included, is copied whole.
void Commit(Project& project) {
  for (const CComPtr<Module>& module : project.modules) module->Commit();
  project.controller.committed = project.controller.working;
}

// Builds the seed project once as text. Each round reads its own project from that text, so no
// round sees what an earlier one changed.
class ProjectFileSetterTest : public ModelTest {
 protected:
  // A bridge, a node bridge under it, the standard drive with a script and a child, the drive with an embedded
  // controller, and a drive on the node network, each with properties of several types.
  std::string Seed() {
    // Parents come before what sits under them, since AddUnder finds a parent by its name: Br,
    // then Dnb under it, then N110 under Dnb.
    AddUnder(u"", u"Br", 12, u"192.168.1.2");
    AddUnder(u"Br", u"Dnb", 7, u"4");
    Module* drive = AddDrive(u"M142", 142, u"192.168.1.20");
    StoreScript(*drive);
    AttachChild(*drive);
    AddDrive(u"M125", 125, u"192.168.1.30");
    AddUnder(u"Dnb", u"N110", 110, u"9");
    for (Module* module : project_->AllModules()) {
      module->put_Property(CComBSTR(u"Text"), CComVariant(u"a <b> & c"));
      module->put_Property(CComBSTR(u"Real"), CComVariant(0.30000000000000004));
    }
    // The properties above are still only pending; without this the text returned would lack them.
    Commit(*project_);
    return WriteProjectXml(*project_);
  }
};

// Seeds 1 to 300 in CI (about three seconds); KPL_PROJECT_EDIT_SEEDS=N runs seeds 1 to N.
TEST_F(ProjectFileSetterTest, EachSetterRefusesOrTheSaveOpensAgainWithTheSameValues) {
  const std::string seed = Seed();
  const uint64_t count = ProjectEditSeedCount();
  SeedTally tally;
  int failures = 0;
  for (uint64_t number = 1; number <= count && failures < 10; ++number) {
    Draw draw(number);
    Project project;
    std::string error;
    ASSERT_TRUE(ReadProjectXml(project, seed, &error)) << error;
    const std::vector<Module*> modules = project.AllModules();
    Module& module = *modules[draw.Pick(modules.size())];
    const Setter& setter = Setters()[draw.Pick(Setters().size())];
    // A pair that does not fit is passed over, not drawn again, so fewer calls are made than seeds
    // are run.
    if (!setter.applies(module)) {
      project.Close();
      continue;
    }
    // Put together before the call, since the setter may rename the module.
    const std::string what = "seed " + std::to_string(number) + ": " + setter.name + " on " + Utf8(module.working.name);
    // The pending layer as text, against which a refused call is checked. It covers the whole
    // project, so a change to another module shows as well.
    const std::string pendingBefore = WriteProjectXml(project, true);
    const HRESULT hr = setter.call(module, draw);
    if (FAILED(hr)) {
      tally.Refused(setter.name);
      if (WriteProjectXml(project, true) != pendingBefore) {
        ++failures;
        ADD_FAILURE() << what << ": refused (" << std::hex << hr << ") after a change";
      }
      project.Close();
      continue;
    }
    Commit(project);
    // A child the next open would refuse is refused by the save, which writes nothing.
    if (!UnreadableChildrenProblem(project).empty()) {
      tally.Refused(std::string(setter.name) + " (at the save)");
      project.Close();
      continue;
    }
    tally.Kept(setter.name);
    const std::string saved = WriteProjectXml(project);
    Project reopened;
    if (!ReadProjectXml(reopened, saved, &error)) {
      ++failures;
      ADD_FAILURE() << what << ": taken, and the saved file does not open: " << error;
    } else {
      for (Module* before : project.AllModules()) {
        // Looked up by UId, as the setter may have changed the name or the address.
        Module* after = reopened.FindByUId(before->uid());
        // Compares the values themselves. The comparison of bytes below cannot replace it: a value
        // lost by the first save is missing from both texts, which would then agree.
        if (after == nullptr || !(after->committed == before->committed)) {
          ++failures;
          ADD_FAILURE() << what << ": module " << Utf8(before->committed.name) << " reads back different";
        }
      }
      if (reopened.controller.committed.dataTypes.size() != project.controller.committed.dataTypes.size()) {
        ++failures;
        ADD_FAILURE() << what << ": the data types read back different";
      }
      EXPECT_EQ(WriteProjectXml(reopened), saved) << what;
    }
    reopened.Close();
    project.Close();
  }
  tally.Report("setters");
}

}  // namespace
}  // namespace host::test
