// Collections: arrays, lists with positions, maps. Thin layers over the standard library.
//
// Arrays are std::vector; an index out of range throws std::out_of_range. Lists hand out POSITIONs that stay
// valid until their own element is removed, whatever else is added or removed. Maps are ordered by key;
// their positions follow that order.
#pragma once
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kpl/text/cstring.h"
#include "kpl/ui/object.h"

struct KplPositionTag;
typedef KplPositionTag* POSITION;

// ----------------------------------------------------------------------------------------------------------
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_items.empty(); }
  // The growth step is a hint the standard library does not need.
  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    (void)growBy;
    m_items.resize(static_cast<size_t>(newSize < 0 ? 0 : newSize));
  }
  void RemoveAll() { m_items.clear(); }
  void FreeExtra() { m_items.shrink_to_fit(); }

  const TYPE& GetAt(INT_PTR index) const { return m_items.at(Index(index)); }
  TYPE& GetAt(INT_PTR index) { return m_items.at(Index(index)); }
  TYPE& ElementAt(INT_PTR index) { return m_items.at(Index(index)); }
  const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
  TYPE& operator[](INT_PTR index) { return GetAt(index); }
  void SetAt(INT_PTR index, ARG_TYPE element) { m_items.at(Index(index)) = element; }
  // Grows the array to hold `index` when needed.
  void SetAtGrow(INT_PTR index, ARG_TYPE element) {
    const size_t at = Index(index);
    if (at >= m_items.size()) m_items.resize(at + 1);
    m_items[at] = element;
  }
  const TYPE* GetData() const { return m_items.data(); }
  TYPE* GetData() { return m_items.data(); }

  INT_PTR Add(ARG_TYPE element) {
    m_items.push_back(element);
    return GetUpperBound();
  }
  INT_PTR Append(const CArray& other) {
    const INT_PTR first = GetSize();
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
    return first;
  }
  void Copy(const CArray& other) { m_items = other.m_items; }
  // Inserts `count` copies at `index`; an index past the end grows the array first.
  void InsertAt(INT_PTR index, ARG_TYPE element, INT_PTR count = 1) {
    const size_t at = Index(index);
    if (at > m_items.size()) m_items.resize(at);
    if (count > 0) m_items.insert(m_items.begin() + static_cast<ptrdiff_t>(at), static_cast<size_t>(count), element);
  }
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    const size_t at = Index(index);
    if (count < 0 || at + static_cast<size_t>(count) > m_items.size()) throw std::out_of_range("CArray::RemoveAt");
    m_items.erase(m_items.begin() + static_cast<ptrdiff_t>(at),
                  m_items.begin() + static_cast<ptrdiff_t>(at + static_cast<size_t>(count)));
  }

 private:
  static size_t Index(INT_PTR index) {
    if (index < 0) throw std::out_of_range("CArray index");
    return static_cast<size_t>(index);
  }
  std::vector<TYPE> m_items;
};

typedef CArray<UINT, UINT> CUIntArray;
typedef CArray<DWORD, DWORD> CDWordArray;
typedef CArray<BYTE, BYTE> CByteArray;
typedef CArray<void*, void*> CPtrArray;
typedef CArray<CString, const CString&> CStringArray;

// ----------------------------------------------------------------------------------------------------------
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
  struct Node {
    Node* prev;
    Node* next;
    TYPE data;
  };

 public:
  // Nodes are allocated one by one; the block size is accepted for the callers' sake.
  explicit CList(INT_PTR blockSize = 10) { (void)blockSize; }
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0; }

  // The head and tail elements; an empty list throws std::out_of_range.
  TYPE& GetHead() { return Checked(m_head)->data; }
  const TYPE& GetHead() const { return Checked(m_head)->data; }
  TYPE& GetTail() { return Checked(m_tail)->data; }
  const TYPE& GetTail() const { return Checked(m_tail)->data; }

  POSITION AddHead(ARG_TYPE element) { return InsertNode(nullptr, m_head, element); }
  POSITION AddTail(ARG_TYPE element) { return InsertNode(m_tail, nullptr, element); }
  void AddTail(const CList& other) {
    for (Node* n = other.m_head; n != nullptr; n = n->next) AddTail(n->data);
  }
  // Removes and answers the head (tail) element; an empty list throws std::out_of_range.
  TYPE RemoveHead() { return Take(Checked(m_head)); }
  TYPE RemoveTail() { return Take(Checked(m_tail)); }
  void RemoveAll() {
    while (m_head != nullptr) Take(m_head);
  }

  POSITION GetHeadPosition() const { return ToPosition(m_head); }
  POSITION GetTailPosition() const { return ToPosition(m_tail); }
  // The element at `position`, which moves on to the next (previous) element, or null past the end.
  TYPE& GetNext(POSITION& position) { return Step(position, true)->data; }
  const TYPE& GetNext(POSITION& position) const { return Step(position, true)->data; }
  TYPE& GetPrev(POSITION& position) { return Step(position, false)->data; }
  const TYPE& GetPrev(POSITION& position) const { return Step(position, false)->data; }
  TYPE& GetAt(POSITION position) { return Checked(FromPosition(position))->data; }
  const TYPE& GetAt(POSITION position) const { return Checked(FromPosition(position))->data; }
  void SetAt(POSITION position, ARG_TYPE element) { Checked(FromPosition(position))->data = element; }
  void RemoveAt(POSITION position) { Take(Checked(FromPosition(position))); }
  POSITION InsertBefore(POSITION position, ARG_TYPE element) {
    Node* at = FromPosition(position);
    return at == nullptr ? AddHead(element) : InsertNode(at->prev, at, element);
  }
  POSITION InsertAfter(POSITION position, ARG_TYPE element) {
    Node* at = FromPosition(position);
    return at == nullptr ? AddTail(element) : InsertNode(at, at->next, element);
  }
  // The first element equal to `value` after `startAfter` (from the head when null), or null.
  POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const {
    for (Node* n = startAfter == nullptr ? m_head : FromPosition(startAfter)->next; n != nullptr; n = n->next)
      if (n->data == value) return ToPosition(n);
    return nullptr;
  }
  // The position of the element at a zero-based index, or null.
  POSITION FindIndex(INT_PTR index) const {
    if (index < 0) return nullptr;
    Node* n = m_head;
    for (; n != nullptr && index > 0; --index) n = n->next;
    return ToPosition(n);
  }

 private:
  static POSITION ToPosition(Node* node) { return reinterpret_cast<POSITION>(node); }
  static Node* FromPosition(POSITION position) { return reinterpret_cast<Node*>(position); }
  static Node* Checked(Node* node) {
    if (node == nullptr) throw std::out_of_range("CList position");
    return node;
  }
  Node* Step(POSITION& position, bool forward) const {
    Node* node = Checked(FromPosition(position));
    position = ToPosition(forward ? node->next : node->prev);
    return node;
  }
  POSITION InsertNode(Node* prev, Node* next, ARG_TYPE element) {
    Node* node = new Node{prev, next, TYPE(element)};
    (prev != nullptr ? prev->next : m_head) = node;
    (next != nullptr ? next->prev : m_tail) = node;
    ++m_count;
    return ToPosition(node);
  }
  TYPE Take(Node* node) {
    (node->prev != nullptr ? node->prev->next : m_head) = node->next;
    (node->next != nullptr ? node->next->prev : m_tail) = node->prev;
    --m_count;
    TYPE data = std::move(node->data);
    delete node;
    return data;
  }

  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  INT_PTR m_count = 0;
};

typedef CList<void*, void*> CPtrList;
typedef CList<CString, const CString&> CStringList;

// A list of pointers of one type over a pointer list.
template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
 public:
  explicit CTypedPtrList(INT_PTR blockSize = 10) : BASE_CLASS(blockSize) {}

  TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
  TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
  TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
  TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
  TYPE& GetNext(POSITION& position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(position)); }
  TYPE& GetPrev(POSITION& position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(position)); }
  TYPE& GetAt(POSITION position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(position)); }
  POSITION AddHead(TYPE element) { return BASE_CLASS::AddHead(element); }
  POSITION AddTail(TYPE element) { return BASE_CLASS::AddTail(element); }
  POSITION InsertBefore(POSITION position, TYPE element) { return BASE_CLASS::InsertBefore(position, element); }
  POSITION InsertAfter(POSITION position, TYPE element) { return BASE_CLASS::InsertAfter(position, element); }
  void SetAt(POSITION position, TYPE element) { BASE_CLASS::SetAt(position, element); }
};

// ----------------------------------------------------------------------------------------------------------
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
  using Items = std::map<KEY, VALUE>;

 public:
  explicit CMap(INT_PTR blockSize = 10) { (void)blockSize; }
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;

  INT_PTR GetCount() const { return static_cast<INT_PTR>(m_items.size()); }
  INT_PTR GetSize() const { return GetCount(); }
  BOOL IsEmpty() const { return m_items.empty(); }
  // Accepted for the callers' sake: the map needs no hash table.
  void InitHashTable(UINT size, BOOL allocNow = TRUE) { (void)size, (void)allocNow; }

  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    auto it = m_items.find(KEY(key));
    if (it == m_items.end()) return FALSE;
    value = it->second;
    return TRUE;
  }
  // The value of `key`, added default-constructed when missing.
  VALUE& operator[](ARG_KEY key) { return m_items[KEY(key)]; }
  void SetAt(ARG_KEY key, ARG_VALUE value) { m_items[KEY(key)] = value; }
  BOOL RemoveKey(ARG_KEY key) { return m_items.erase(KEY(key)) > 0 ? TRUE : FALSE; }
  void RemoveAll() { m_items.clear(); }

  POSITION GetStartPosition() const { return m_items.empty() ? nullptr : ToPosition(&*m_items.begin()); }
  // The entry at `position`, which moves on to the next entry (null after the last).
  void GetNextAssoc(POSITION& position, KEY& key, VALUE& value) const {
    if (position == nullptr) throw std::out_of_range("CMap position");
    const auto* entry = reinterpret_cast<const typename Items::value_type*>(position);
    key = entry->first;
    value = entry->second;
    auto next = std::next(m_items.find(entry->first));
    position = next == m_items.end() ? nullptr : ToPosition(&*next);
  }

 private:
  static POSITION ToPosition(const typename Items::value_type* entry) {
    return reinterpret_cast<POSITION>(const_cast<typename Items::value_type*>(entry));
  }
  Items m_items;
};

typedef CMap<CString, LPCWSTR, void*, void*> CMapStringToPtr;
typedef CMap<void*, void*, void*, void*> CMapPtrToPtr;
typedef CMap<CString, LPCWSTR, CString, LPCWSTR> CMapStringToString;
