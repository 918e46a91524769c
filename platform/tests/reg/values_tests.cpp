// Values: types, sizes, the default value, enumeration and deletion.
#include <cstring>

#include "regtest.h"

namespace {

using regtest::RegistryTest;

// Every test gets one key, held open in key_, and works on that key's values. SetRaw stores exact
// bytes, where the text helpers used elsewhere in these tests store terminated strings.
class Values : public RegistryTest {
 protected:
  // The base part runs first here and last in TearDown, so key_ is opened and closed while the
  // base fixture is set up.
  void SetUp() override {
    RegistryTest::SetUp();
    key_ = Create(HKEY_CURRENT_USER, u"Software\\Test");
  }
  void TearDown() override {
    RegCloseKey(key_);
    RegistryTest::TearDown();
  }
  // The size comes from the vector alone, so nothing adds a terminator here. A test can therefore
  // store text without one, or an empty value of zero bytes.
  LSTATUS SetRaw(const char16_t* name, DWORD type, std::vector<uint8_t> bytes) {
    return RegSetValueExW(key_, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  // The length of the view decides whether the terminator is included: Bytes(u"abc") gives 6
  // bytes, while a view of the same literal with length 4 takes in the null and gives 8.
  static std::vector<uint8_t> Bytes(std::u16string_view text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    return std::vector<uint8_t>(p, p + text.size() * 2);
  }
  HKEY key_ = nullptr;
};

TEST_F(Values, TypesAndBytesComeBackAsWritten) {
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {u"None", REG_NONE, {}},
      {u"Text", REG_SZ, Bytes(std::u16string_view(u"abc", 4))},
      {u"Expand", REG_EXPAND_SZ, Bytes(std::u16string_view(u"%TEMP%\\x", 9))},  // never expanded
      {u"Binary", REG_BINARY, {0, 1, 2, 0xFF}},
      {u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {u"Multi", REG_MULTI_SZ, Bytes(std::u16string_view(u"a\0bc\0", 6))},
      {u"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Odd", 0x1234u, {9}},
  };
  // All values are written before the first is read, so a write that disturbed an earlier value
  // would show in the second loop.
  for (const Case& c : cases) ASSERT_EQ(SetRaw(c.name, c.type, c.bytes), ERROR_SUCCESS);
  for (const Case& c : cases) {
    // The longest case is "Expand" with 9 characters, 18 bytes, so no read here runs short of
    // room.
    uint8_t buffer[64];
    // No case uses type 99, so a call that left the type unset would fail the comparison below.
    DWORD type = 99, size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExW(key_, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    // For "None" the returned size must be 0, which makes this range empty and equal to the empty
    // vector.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), c.bytes) << type;
  }
}

// "C:\X" is 4 characters and a terminator, so each row expects 5 * 2 = 10 bytes, whatever was
// offered.
TEST_F(Values, TextSizesCountBytesWithTheTerminator) {
  ASSERT_EQ(SetText(key_, u"Path", u"C:\\X"), ERROR_SUCCESS);
  struct Case {
    bool withBuffer;
    DWORD offered;
    LSTATUS result;
    DWORD sizeAfter;
  } cases[] = {
      {false, 0, ERROR_SUCCESS, 10},   // size asked
      {true, 0, ERROR_MORE_DATA, 10},  // no room at all
      {true, 9, ERROR_MORE_DATA, 10},  // one byte short
      {true, 10, ERROR_SUCCESS, 10},
      {true, 64, ERROR_SUCCESS, 10},
  };
  for (const Case& c : cases) {
    char16_t buffer[32];
    // The pattern lets the failing cases prove that the buffer was left alone: two bytes of 0x55
    // read as the character 0x5555.
    memset(buffer, 0x55, sizeof buffer);
    DWORD type = 0, size = c.offered;
    // The value was written as "Path" and is asked for as "path", so the lookup has to ignore case
    // too.
    EXPECT_EQ(RegQueryValueExW(key_, u"path", nullptr, &type, c.withBuffer ? reinterpret_cast<BYTE*>(buffer) : nullptr,
                               &size),
              c.result)
        << c.offered;
    // The size is an output on success as well: 64 offered bytes come back as 10.
    EXPECT_EQ(size, c.sizeAfter) << c.offered;
    EXPECT_EQ(type, REG_SZ);
    if (c.result == ERROR_SUCCESS && c.withBuffer) {
      // The string is built up to the first null, so this holds only if the terminator was copied
      // with the text.
      EXPECT_EQ(std::u16string(buffer), u"C:\\X");
    }
    if (c.result == ERROR_MORE_DATA) {
      EXPECT_EQ(buffer[0], 0x5555);  // nothing written
    }
  }
  BYTE buffer[4];
  // A data buffer without a size pointer gives the call no limit to keep to, and it is refused.
  EXPECT_EQ(RegQueryValueExW(key_, u"Path", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
}

// Both values hold 6 bytes. "Bare" needs one terminator and "List" a second closing null, so each
// is reported as 8 bytes when the size is asked. With exactly 6 bytes offered for "Bare" the read
// succeeds without a terminator, so success alone does not promise terminated text.
TEST_F(Values, TextsStoredWithoutTerminatorGetOneWhenThereIsRoom) {
  ASSERT_EQ(SetRaw(u"Bare", REG_SZ, Bytes(u"abc")), ERROR_SUCCESS);                  // 6 bytes
  ASSERT_EQ(SetRaw(u"List", REG_MULTI_SZ, Bytes(std::u16string_view(u"ab\0", 3))), ERROR_SUCCESS);  // one null
  struct Case {
    const char16_t* name;
    DWORD offered;
    LSTATUS result;
    DWORD sizeAfter;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {u"Bare", 0, ERROR_SUCCESS, 8, {}},  // the size asked includes the terminator that will be added
      {u"Bare", 5, ERROR_MORE_DATA, 8, {}},
      {u"Bare", 6, ERROR_SUCCESS, 6, Bytes(u"abc")},  // the stored bytes fit, the terminator does not
      {u"Bare", 8, ERROR_SUCCESS, 8, Bytes(std::u16string_view(u"abc", 4))},
      {u"List", 0, ERROR_SUCCESS, 8, {}},
      {u"List", 8, ERROR_SUCCESS, 8, Bytes(std::u16string_view(u"ab\0", 4))},
  };
  for (const Case& c : cases) {
    uint8_t buffer[16];
    DWORD size = c.offered;
    // An offer of 0 is passed as a null buffer, which asks for the size and succeeds. A real
    // buffer with size 0 would be ERROR_MORE_DATA, as the test above shows.
    EXPECT_EQ(RegQueryValueExW(key_, c.name, nullptr, nullptr, c.offered ? buffer : nullptr, &size), c.result);
    EXPECT_EQ(size, c.sizeAfter);
    // Rows with no expected bytes are size queries or failures, so the buffer holds nothing to
    // compare.
    if (!c.bytes.empty()) {
      EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), c.bytes);
    }
  }
}

TEST_F(Values, DefaultValueIsNamedByNullOrEmpty) {
  DWORD size = 0;
  // The default value does not exist until it is written, even though the key does.
  EXPECT_EQ(RegQueryValueExW(key_, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetText(key_, nullptr, u"description"), ERROR_SUCCESS);
  // Writing through null and reading through "" must reach the same value, and the next pair
  // checks the opposite direction.
  EXPECT_EQ(Text(key_, u""), u"description");
  ASSERT_EQ(SetText(key_, u"", u"changed"), ERROR_SUCCESS);
  EXPECT_EQ(Text(key_, nullptr), u"changed");
  // The buffer starts with 'x', so the null found in name[0] afterwards must have come from the
  // call.
  char16_t name[4] = {u'x'};
  DWORD nameLength = 4;
  EXPECT_EQ(RegEnumValueW(key_, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // The length returned leaves out the terminator, so the unnamed value reports 0.
  EXPECT_EQ(nameLength, 0u);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(RegDeleteValueW(key_, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key_, u"", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Values, OldDefaultValueCalls) {
  // The call creates the missing keys along the path. The last argument is 0, yet the whole text
  // is stored, so that argument does not set the length.
  EXPECT_EQ(RegSetValueW(key_, u"CLSID\\{A}\\InprocServer32", REG_SZ, u"C:\\M\\Mod.dll", 0), ERROR_SUCCESS);
  EXPECT_EQ(TextAt(key_, u"CLSID\\{A}\\InprocServer32", nullptr), u"C:\\M\\Mod.dll");
  char16_t buffer[64];
  LONG size = sizeof buffer;
  EXPECT_EQ(RegQueryValueW(key_, u"clsid\\{a}\\inprocserver32", buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"C:\\M\\Mod.dll");
  // "C:\M\Mod.dll" is 12 characters, with the terminator 13 * 2 = 26 bytes.
  EXPECT_EQ(size, 26);
  size = sizeof buffer;
  // CLSID exists only as a step on the path created above. Its unset default value reads as an
  // empty string, whereas RegQueryValueExW reports ERROR_FILE_NOT_FOUND for one.
  EXPECT_EQ(RegQueryValueW(key_, u"CLSID", buffer, &size), ERROR_SUCCESS);  // no default value: ""
  EXPECT_EQ(size, 2);
  EXPECT_EQ(buffer[0], 0);
  // The size was overwritten by the previous call and must be set again; 4 bytes are too few for
  // 26.
  size = 4;
  EXPECT_EQ(RegQueryValueW(key_, u"CLSID\\{A}\\InprocServer32", buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 26);
  EXPECT_EQ(RegQueryValueW(key_, u"Missing", nullptr, &size), ERROR_FILE_NOT_FOUND);
  // This older call accepts REG_SZ only.
  EXPECT_EQ(RegSetValueW(key_, nullptr, REG_DWORD, u"x", 4), ERROR_INVALID_PARAMETER);
}

TEST_F(Values, FourByteValuesReadWhateverTheirType) {
  ASSERT_EQ(SetRaw(u"AsBinary", REG_BINARY, {1, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key_, u"AsDword", 1), ERROR_SUCCESS);
  // The read does not check the stored type: the bytes 1, 0, 0, 0 give the number 1 in
  // little-endian order either way.
  for (const char16_t* name : {u"AsBinary", u"AsDword"}) {
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
  }
}

TEST_F(Values, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  ASSERT_EQ(SetDword(key_, u"ThreadOptimization", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key_, u"THREADOPTIMIZATION", 2), ERROR_SUCCESS);
  // The pair differs in the case of a letter outside ASCII, so folding only A to Z would leave
  // three values instead of two.
  ASSERT_EQ(SetDword(key_, u"\u00c4rger", 3), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key_, u"\u00e4RGER", 4), ERROR_SUCCESS);
  char16_t name[32];
  std::vector<std::u16string> names;
  std::vector<DWORD> values;
  for (DWORD i = 0;; ++i) {
    // Length and size are both input and output, so they are set again for every index.
    DWORD length = 32, value = 0, size = sizeof value;
    // The loop stops at any failure, not just at the end of the list. The comparisons below catch
    // an early stop because names would be missing.
    if (RegEnumValueW(key_, i, name, &length, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
      break;
    names.emplace_back(name, length);
    values.push_back(value);
  }
  // The second write of each pair replaces the data but leaves the name as first spelled.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"ThreadOptimization", u"\u00c4rger"}));
  EXPECT_EQ(values, (std::vector<DWORD>{2, 4}));
}

TEST_F(Values, EnumerationKeepsWritingOrderAndReportsShortBuffers) {
  for (const char16_t* name : {u"Zulu", u"alpha", u"Mike"}) ASSERT_EQ(SetText(key_, name, u"0123456789"), ERROR_SUCCESS);
  char16_t name[8];
  BYTE data[8];
  DWORD length = 8, size = sizeof data, type = 0;
  // Only the data is too small here: 10 digits and a terminator take 22 bytes, and 8 are offered.
  // Name, type and needed size are still delivered.
  EXPECT_EQ(RegEnumValueW(key_, 1, name, &length, nullptr, &type, data, &size), ERROR_MORE_DATA);
  // Index 1 is the second name written; sorted order would put "alpha" at index 0.
  EXPECT_EQ(std::u16string(name, length), u"alpha");
  EXPECT_EQ(size, 22u);
  EXPECT_EQ(type, REG_SZ);
  // "Zulu" has 4 characters but the buffer length must also cover the terminator, so 4 is one
  // short.
  length = 4;
  EXPECT_EQ(RegEnumValueW(key_, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  length = 8;
  EXPECT_EQ(RegEnumValueW(key_, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Mike");
  length = 8;
  // With three values the last valid index is 2.
  EXPECT_EQ(RegEnumValueW(key_, 3, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(Values, DeletingAMissingValueFails) {
  ASSERT_EQ(SetDword(key_, u"V", 1), ERROR_SUCCESS);
  // Deletion finds the value in another case, and the second attempt then shows that it is gone.
  EXPECT_EQ(RegDeleteValueW(key_, u"v"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key_, u"V"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Values, LimitsOnNamesAndSizes) {
  // Each pair straddles a limit: the maximum itself is accepted and one more is refused.
  std::u16string longest(KPL_REG_MAX_VALUE_NAME, u'v'), tooLong(KPL_REG_MAX_VALUE_NAME + 1, u'v');
  std::vector<uint8_t> largest(KPL_REG_MAX_VALUE_SIZE), tooLarge(KPL_REG_MAX_VALUE_SIZE + 1);
  EXPECT_EQ(SetDword(key_, longest.c_str(), 1), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(key_, tooLong.c_str(), 1), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetRaw(u"Large", REG_BINARY, largest), ERROR_SUCCESS);
  EXPECT_EQ(SetRaw(u"TooLarge", REG_BINARY, tooLarge), ERROR_INVALID_PARAMETER);
  // Null data is an error when the size says there are 4 bytes to read.
  EXPECT_EQ(RegSetValueExW(key_, u"NoData", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  DWORD size = 0;
  // A name above the limit is an invalid argument even when reading, not merely a value that is
  // missing.
  EXPECT_EQ(RegQueryValueExW(key_, tooLong.c_str(), nullptr, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
  // The refused write must not have left a value behind.
  EXPECT_EQ(RegQueryValueExW(key_, u"TooLarge", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

}  // namespace
