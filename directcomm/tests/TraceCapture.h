// Installs a trace sink that collects everything the layer writes, for the lifetime of the object.
#pragma once
#include <string>

#include "cip/Output.h"

class TraceCapture {
 public:
  TraceCapture() {
    Text().clear();
    as_SetOutputSink(0, &Collect);
  }
  ~TraceCapture() { as_ClearOutputSinks(); }
  const std::string& text() const { return Text(); }
  bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }
  void Clear() { Text().clear(); }

 private:
  static std::string& Text() {
    static std::string text;
    return text;
  }
  static void Collect(const char* text) { Text() += text; }
};
