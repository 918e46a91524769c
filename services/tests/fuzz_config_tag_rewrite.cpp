// The configuration tag's value text comes from the host and the datalink lists from the drive database
// server: the list reader and the value rewrite must survive any text, answering a clean failure for what they
// cannot use and never reading past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "extension/EmbeddedEthernetValue.h"
#include "kpl/base/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // Three parts split at the first two NUL bytes: the exported value, the output list, the input list.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t first = bytes.find('\0');
  const size_t second = first == std::string::npos ? std::string::npos : bytes.find('\0', first + 1);
  const std::string value = bytes.substr(0, first);
  const std::string outputs = first == std::string::npos ? std::string() : bytes.substr(first + 1, second - first - 1);
  const std::string inputs = second == std::string::npos ? std::string() : bytes.substr(second + 1);

  std::vector<int> outputNumbers;
  std::vector<int> inputNumbers;
  const CString outputList(kpl::Utf16FromUtf8(outputs).c_str());
  const CString inputList(kpl::Utf16FromUtf8(inputs).c_str());
  const bool outputsRead = embedded_ethernet::ParseDatalinkList(outputList, outputNumbers);
  const bool inputsRead = embedded_ethernet::ParseDatalinkList(inputList, inputNumbers);
  if (outputsRead && outputNumbers.size() != 16u) std::abort();
  if (inputsRead && inputNumbers.size() != 16u) std::abort();

  std::vector<uint32_t> outputValues(outputNumbers.begin(), outputNumbers.end());
  std::vector<uint32_t> inputValues(inputNumbers.begin(), inputNumbers.end());
  const CString exported(kpl::Utf16FromUtf8(value).c_str());
  CString rewritten;
  if (embedded_ethernet::RewriteConfigValue(exported, size, outputValues, inputValues, rewritten) &&
      rewritten.GetLength() != exported.GetLength())
    std::abort();
  return 0;
}
