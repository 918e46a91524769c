// A table-driven CRC calculator described by the usual parameters of CRC algorithms: width, polynomial
// (normal notation, without its top bit), initial value, reflection of input and result, final xor. The data
// types of the module are named by the CRC-32 of their member text, taken over the text's UTF-16 code units
// written low byte first, without a terminator.
#pragma once
#include <cstdint>

class CCrcEngine {
 public:
  // CRC-32 as zlib computes it (width 32, polynomial 0x04C11DB7, initial and final xor 0xFFFFFFFF, reflected).
  CCrcEngine();
  enum class Preset { kCrc32, kCrc16 };
  // kCrc16: CRC-16/ARC (width 16, polynomial 0x8005, initial value and final xor 0, reflected).
  explicit CCrcEngine(Preset preset);

  // The setters do not rebuild the table; BuildTable must follow.
  void SetWidth(int nWidth) { m_nWidth = nWidth; }
  void SetPolynomial(uint32_t lPolynomial) { m_lPolynomial = lPolynomial; }
  void SetInitialValue(uint32_t lInitialValue) { m_lInitialValue = lInitialValue; }
  void SetReflected(int bReflected) { m_bReflected = bReflected != 0 ? 1 : 0; }
  void SetFinalXor(uint32_t lFinalXor) { m_lFinalXor = lFinalXor; }
  // The table is no longer built and the five parameters are 0.
  void ClearSettings();
  // 1 when built; 0, refused, for a width or polynomial of 0, or a polynomial wider than the width.
  int BuildTable();
  int IsTableBuilt() const { return m_bTableBuilt; }

  // The checksum of the bytes: 1 on success. A null pointer gives checksum 0 and 0; a length of 0 or less
  // checksum 0 and 1; without a built table 0, the checksum untouched. Every call starts afresh.
  int Compute(const void* pBytes, int64_t nLength, uint32_t* plChecksum);

 private:
  void SetPreset(Preset preset);
  uint32_t WidthMask() const;

  uint32_t m_lTable[256] = {};
  int m_bTableBuilt = 0;
  int m_nWidth = 0;
  uint32_t m_lPolynomial = 0;
  uint32_t m_lInitialValue = 0;
  uint32_t m_lFinalXor = 0;
  int m_bReflected = 0;
  uint32_t m_lRegister = 0;  // the last computation's register, before the final xor
};
