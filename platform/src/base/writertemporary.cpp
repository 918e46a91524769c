#include "kpl/base/writertemporary.h"

#include <sys/types.h>

#include <limits>

namespace kpl {

namespace {

// The decimal number `digits` holds, all of it digits and within `limit`, else -1.
long long DecimalWithin(std::string_view digits, long long limit) {
  if (digits.empty() || digits.size() > 19) return -1;
  long long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > limit) return -1;
  }
  return value;
}

}  // namespace

long WriterOfTemporary(std::string_view name, std::string_view base) {
  if (!name.starts_with(base)) return 0;
  const std::string_view numbers = name.substr(base.size());
  const size_t dot = numbers.find('.');
  if (dot == std::string_view::npos) return 0;
  const long long pid = DecimalWithin(numbers.substr(0, dot), std::numeric_limits<pid_t>::max());
  const long long count = DecimalWithin(numbers.substr(dot + 1), std::numeric_limits<unsigned>::max());
  return pid > 0 && count >= 0 ? static_cast<long>(pid) : 0;
}

}  // namespace kpl
