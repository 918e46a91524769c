// The compiler-support wrappers: _bstr_t (a shared, reference-counted BSTR) and _variant_t (an owning
// VARIANT). Their failures throw _com_error (kpl/com/comerror.h) through _com_issue_error.
#pragma once
#include <atomic>
#include <string>
#include <string_view>
#include <utility>

#include "kpl/com/bstr.h"
#include "kpl/com/variant.h"
#include "kpl/text/codepage.h"

// Throws _com_error(hr).
[[noreturn]] KPL_API void _com_issue_error(HRESULT hr);
// Throws _com_error(hr) with the error object of the current thread when `object` says its interface `iid`
// supports error information (ISupportErrorInfo), else without one.
[[noreturn]] KPL_API void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid);

// Copies share one BSTR; the text is never changed in place, only replaced.
class _bstr_t {
 public:
  _bstr_t() = default;
  _bstr_t(const _bstr_t& other) noexcept : m_data(other.m_data) { AddRef(); }
  _bstr_t(_bstr_t&& other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}
  _bstr_t(const WCHAR* text) : m_data(text == nullptr ? nullptr : Data::Copy(text, kpl::WideLength(text))) {}  // NOLINT
  _bstr_t(const char* text) {  // NOLINT: converted from CP_ACP
    if (text != nullptr) {
      std::u16string wide = kpl::text::WideFromAnsi(text);
      m_data = Data::Copy(wide.data(), wide.size());
    }
  }
  // With copy false, takes ownership of `text`.
  _bstr_t(BSTR text, bool copy) {
    if (copy) {
      if (text != nullptr) m_data = Data::Copy(text, SysStringLen(text));
    } else if (text != nullptr) {
      m_data = new Data{text};
    }
  }
  ~_bstr_t() { Free(); }

  _bstr_t& operator=(const _bstr_t& other) noexcept {
    if (m_data != other.m_data) {
      other.AddRef();
      Free();
      m_data = other.m_data;
    }
    return *this;
  }
  _bstr_t& operator=(_bstr_t&& other) noexcept {
    if (this != &other) {
      Free();
      m_data = std::exchange(other.m_data, nullptr);
    }
    return *this;
  }
  _bstr_t& operator=(const WCHAR* text) { return *this = _bstr_t(text); }
  _bstr_t& operator=(const char* text) { return *this = _bstr_t(text); }

  _bstr_t& operator+=(const _bstr_t& other) {
    std::u16string joined(View());
    joined += other.View();
    return *this = _bstr_t(Data::Copy(joined.data(), joined.size()));
  }
  friend _bstr_t operator+(const _bstr_t& a, const _bstr_t& b) {
    _bstr_t sum(a);
    sum += b;
    return sum;
  }

  // NULL for an empty _bstr_t that was never given a text.
  operator const WCHAR*() const { return m_data == nullptr ? nullptr : m_data->text; }  // NOLINT
  operator WCHAR*() const { return m_data == nullptr ? nullptr : m_data->text; }  // NOLINT
  bool operator!() const { return m_data == nullptr; }
  // Texts compare by content; NULL equals the empty text.
  bool operator==(const _bstr_t& other) const { return View() == other.View(); }
  bool operator==(const WCHAR* text) const { return View() == std::u16string_view(text == nullptr ? u"" : text); }
  bool operator==(WCHAR* text) const { return *this == static_cast<const WCHAR*>(text); }
  bool operator<(const _bstr_t& other) const { return View() < other.View(); }

  unsigned int length() const { return m_data == nullptr ? 0 : SysStringLen(m_data->text); }
  // A new BSTR for the caller (copy true), or the shared one itself (copy false).
  BSTR copy(bool copy = true) const {
    if (m_data == nullptr) return nullptr;
    if (!copy) return m_data->text;
    bool ok = true;
    BSTR result = kpl::com::CopyBstr(m_data->text, &ok);
    if (!ok) _com_issue_error(E_OUTOFMEMORY);
    return result;
  }
  BSTR GetBSTR() const { return m_data == nullptr ? nullptr : m_data->text; }
  // Drops the text and hands out the address of an empty BSTR, for an [out] argument.
  BSTR* GetAddress() {
    Free();
    m_data = new Data{nullptr};
    return &m_data->text;
  }
  // Takes ownership of `text`.
  void Attach(BSTR text) {
    Free();
    if (text != nullptr) m_data = new Data{text};
  }
  // Hands the BSTR to the caller (a copy when other _bstr_t share it); this becomes empty.
  BSTR Detach() {
    if (m_data == nullptr) return nullptr;
    BSTR result;
    if (m_data->references.load() == 1) {
      result = std::exchange(m_data->text, nullptr);
    } else {
      result = copy(true);
    }
    Free();
    return result;
  }
  std::u16string_view View() const { return kpl::com::BstrView(GetBSTR()); }

 private:
  struct Data {
    BSTR text;
    std::atomic<long> references{1};
    static Data* Copy(const WCHAR* text, size_t length) {
      BSTR copy = SysAllocStringLen(text, static_cast<UINT>(length));
      if (copy == nullptr) _com_issue_error(E_OUTOFMEMORY);
      return new Data{copy};
    }
  };
  explicit _bstr_t(Data* data) : m_data(data) {}
  void AddRef() const {
    if (m_data != nullptr) m_data->references.fetch_add(1);
  }
  void Free() {
    Data* data = std::exchange(m_data, nullptr);
    if (data != nullptr && data->references.fetch_sub(1) == 1) {
      SysFreeString(data->text);
      delete data;
    }
  }

  Data* m_data = nullptr;
};

// An owning VARIANT whose failing operations throw _com_error.
class _variant_t : public tagVARIANT {
 public:
  _variant_t() { VariantInit(this); }
  _variant_t(const VARIANT& source) : _variant_t() { Check(VariantCopy(this, &source)); }  // NOLINT
  _variant_t(const VARIANT* source) : _variant_t() {  // NOLINT
    if (source == nullptr) _com_issue_error(E_POINTER);
    Check(VariantCopy(this, source));
  }
  _variant_t(const _variant_t& source) : _variant_t() { Check(VariantCopy(this, &source)); }
  _variant_t(_variant_t&& source) noexcept : tagVARIANT(source) { VariantInit(&source); }
  // With copy false, takes the content of `source`, which is left VT_EMPTY.
  _variant_t(VARIANT& source, bool copy) : _variant_t() {
    if (copy) {
      Check(VariantCopy(this, &source));
    } else {
      static_cast<tagVARIANT&>(*this) = source;
      source.vt = VT_EMPTY;
    }
  }
  // VT_I2, or VT_BOOL.
  _variant_t(short value, VARTYPE type = VT_I2) : _variant_t() {  // NOLINT
    if (type == VT_BOOL) {
      vt = VT_BOOL;
      boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (type == VT_I2) {
      vt = VT_I2;
      iVal = value;
    } else {
      _com_issue_error(E_INVALIDARG);
    }
  }
  // VT_I4, or VT_INT, VT_ERROR, VT_BOOL.
  _variant_t(int value, VARTYPE type = VT_I4) : _variant_t() {  // NOLINT
    if (type == VT_BOOL) {
      vt = VT_BOOL;
      boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (type == VT_I4 || type == VT_INT || type == VT_ERROR) {
      vt = type;
      lVal = value;
    } else {
      _com_issue_error(E_INVALIDARG);
    }
  }
  // VT_UI4, or VT_UINT.
  _variant_t(unsigned int value, VARTYPE type = VT_UI4) : _variant_t() {  // NOLINT
    if (type != VT_UI4 && type != VT_UINT) _com_issue_error(E_INVALIDARG);
    vt = type;
    ulVal = value;
  }
  _variant_t(BYTE value) : _variant_t() {  // NOLINT
    vt = VT_UI1;
    bVal = value;
  }
  _variant_t(bool value) : _variant_t() {  // NOLINT
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  _variant_t(LONGLONG value) : _variant_t() {  // NOLINT
    vt = VT_I8;
    llVal = value;
  }
  _variant_t(ULONGLONG value) : _variant_t() {  // NOLINT
    vt = VT_UI8;
    ullVal = value;
  }
  _variant_t(float value) : _variant_t() {  // NOLINT
    vt = VT_R4;
    fltVal = value;
  }
  // VT_R8, or VT_DATE.
  _variant_t(double value, VARTYPE type = VT_R8) : _variant_t() {  // NOLINT
    if (type != VT_R8 && type != VT_DATE) _com_issue_error(E_INVALIDARG);
    vt = type;
    dblVal = value;
  }
  _variant_t(const _bstr_t& text) : _variant_t() { SetText(text.copy(true)); }  // NOLINT
  _variant_t(const WCHAR* text) : _variant_t() { SetText(_bstr_t(text).copy(true)); }  // NOLINT
  _variant_t(const char* text) : _variant_t() { SetText(_bstr_t(text).copy(true)); }  // NOLINT
  _variant_t(IDispatch* value, bool addRef = true) : _variant_t() {  // NOLINT
    vt = VT_DISPATCH;
    pdispVal = value;
    if (addRef && value != nullptr) value->AddRef();
  }
  _variant_t(IUnknown* value, bool addRef = true) : _variant_t() {  // NOLINT
    vt = VT_UNKNOWN;
    punkVal = value;
    if (addRef && value != nullptr) value->AddRef();
  }
  ~_variant_t() { VariantClear(this); }

  _variant_t& operator=(const _variant_t& source) {
    if (this != &source) Check(VariantCopy(this, &source));
    return *this;
  }
  _variant_t& operator=(_variant_t&& source) noexcept {
    if (this != &source) {
      VariantClear(this);
      static_cast<tagVARIANT&>(*this) = source;
      VariantInit(&source);
    }
    return *this;
  }
  _variant_t& operator=(const VARIANT& source) {
    if (static_cast<const VARIANT*>(this) != &source) Check(VariantCopy(this, &source));
    return *this;
  }
  template <class T>
  _variant_t& operator=(const T& value) {
    return *this = _variant_t(value);
  }

  void Clear() { Check(VariantClear(this)); }
  // Converts in place, or converts a copy of `source` into this.
  void ChangeType(VARTYPE type, const _variant_t* source = nullptr) {
    Check(VariantChangeType(this, source == nullptr ? this : source, 0, type));
  }
  // Hands the content to the caller; this is left VT_EMPTY.
  VARIANT Detach() {
    VARIANT result = *this;
    vt = VT_EMPTY;
    return result;
  }
  // Takes the content of `source` (left VT_EMPTY), clearing what was held.
  void Attach(VARIANT& source) {
    Clear();
    static_cast<tagVARIANT&>(*this) = source;
    source.vt = VT_EMPTY;
  }
  VARIANT& GetVARIANT() { return *this; }

  // The value converted (throws _com_error when it does not convert, as VT_NULL does); `_bstr_t text = v;`
  // takes the value as text.
  operator LONG() const { return Converted(VT_I4).lVal; }  // NOLINT
  operator double() const { return Converted(VT_R8).dblVal; }  // NOLINT
  operator _bstr_t() const {  // NOLINT
    _variant_t text = Converted(VT_BSTR);
    return _bstr_t(std::exchange(text.bstrVal, nullptr), false);
  }

 private:
  static void Check(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
  }
  void SetText(BSTR text) {
    vt = VT_BSTR;
    bstrVal = text;
  }
  _variant_t Converted(VARTYPE type) const {
    _variant_t result;
    Check(VariantChangeType(&result, this, 0, type));
    return result;
  }
};
