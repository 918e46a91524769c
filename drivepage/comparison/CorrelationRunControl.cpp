#include "comparison/CorrelationRunControl.h"

CCorrelationRunControl::CCorrelationRunControl() : m_hEnded(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CCorrelationRunControl::~CCorrelationRunControl() {
  if (m_hEnded != nullptr) CloseHandle(m_hEnded);
}
