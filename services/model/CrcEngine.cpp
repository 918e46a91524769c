// The CRC engine: table building and the byte loop, reflected or in the textbook form.
#include "model/CrcEngine.h"

namespace {

// Bit k of the lowest `bits` bits moves to bit bits-1-k; bits above them stay.
uint32_t ReflectLowBits(uint32_t value, int bits) {
  // Starting from the full value keeps the upper bits, while each low bit is set or cleared
  // explicitly. With 8 bits, 0x06 becomes 0x60.
  uint32_t reflected = value;
  for (int k = 0; k < bits; ++k) {
    const uint32_t bit = uint32_t{1} << (bits - 1 - k);
    if (value & (uint32_t{1} << k))
      reflected |= bit;
    else
      reflected &= ~bit;
  }
  return reflected;
}

}  // namespace

CCrcEngine::CCrcEngine() : CCrcEngine(Preset::kCrc32) {}

CCrcEngine::CCrcEngine(Preset preset) {
  ClearSettings();
  SetPreset(preset);
  BuildTable();
}

void CCrcEngine::SetPreset(Preset preset) {
  if (preset == Preset::kCrc16) {
    m_nWidth = 16;
    m_lPolynomial = 0x8005;
    m_lInitialValue = 0;
    m_bReflected = 1;
    m_lFinalXor = 0;
  } else {
    m_nWidth = 32;
    m_lPolynomial = 0x04C11DB7;
    m_lInitialValue = 0xFFFFFFFF;
    m_bReflected = 1;
    m_lFinalXor = 0xFFFFFFFF;
  }
}

void CCrcEngine::ClearSettings() {
  m_bTableBuilt = 0;
  m_nWidth = 0;
  m_lPolynomial = 0;
  m_lInitialValue = 0;
  m_bReflected = 0;
  m_lFinalXor = 0;
}

uint32_t CCrcEngine::WidthMask() const {
  // Shifting a 32-bit value by 32 is undefined, so full width is handled apart. Width 16 gives
  // 0xFFFF.
  return m_nWidth >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << m_nWidth) - 1;
}

int CCrcEngine::BuildTable() {
  // The flag drops first, so after refused settings Compute fails instead of using the old table.
  m_bTableBuilt = 0;
  // The table shifts each index up by width - 8, so narrower widths cannot be built.
  if (m_nWidth < 8 || m_nWidth > 32 || m_lPolynomial == 0 || (m_lPolynomial & ~WidthMask()) != 0) return 0;
  const uint32_t topBit = uint32_t{1} << (m_nWidth - 1);
  for (uint32_t i = 0; i < 256; ++i) {
    // Reflecting the index and later the entry lets one left-shifting loop serve both forms. For
    // the CRC-32 preset, index 1 starts as 0x80000000 and ends as 0x77073096.
    uint32_t entry = m_bReflected ? ReflectLowBits(i, 8) : i;
    entry <<= (m_nWidth - 8);
    for (int bit = 0; bit < 8; ++bit) {
      const bool carry = (entry & topBit) != 0;
      entry <<= 1;
      if (carry) entry ^= m_lPolynomial;
    }
    if (m_bReflected) entry = ReflectLowBits(entry, m_nWidth);
    // Below width 32 the left shifts push bits above the width, and they must go before the entry
    // is used.
    m_lTable[i] = entry & WidthMask();
  }
  m_bTableBuilt = 1;
  return 1;
}

int CCrcEngine::Compute(const void* pBytes, int64_t nLength, uint32_t* plChecksum) {
  if (plChecksum == nullptr) return 0;
  if (pBytes == nullptr) {
    *plChecksum = 0;
    return 0;
  }
  if (nLength <= 0) {
    *plChecksum = 0;
    return 1;
  }
  if (!m_bTableBuilt) return 0;
  const auto* bytes = static_cast<const uint8_t*>(pBytes);
  const uint32_t mask = WidthMask();
  uint32_t reg = m_lInitialValue;
  if (m_bReflected) {
    for (int64_t i = 0; i < nLength; ++i) reg = (reg >> 8) ^ m_lTable[(reg ^ bytes[i]) & 0xFF];
  } else {
    // The incoming byte meets the register's top eight bits, so width 16 shifts by 8 and width 32
    // by 24.
    const int topShift = m_nWidth - 8;
    for (int64_t i = 0; i < nLength; ++i)
      reg = ((reg << 8) ^ m_lTable[((reg >> topShift) ^ bytes[i]) & 0xFF]) & mask;
  }
  // For the ASCII digits 123456789 the CRC-32 preset yields 0xCBF43926 after the final xor.
  m_lRegister = reg;
  *plChecksum = (reg ^ m_lFinalXor);
  return 1;
}
