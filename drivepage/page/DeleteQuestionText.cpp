/*
 * Fills in the delete question by finding which placeholder comes first and passing the name and
 * the port in that order.
 */
#include "DeleteQuestionText.h"

namespace drivepage {

CString FormatDeleteQuestion(const CString& format, const CString& deviceName, int port) {
  const int namePlace = format.Find(u"%s"), portPlace = format.Find(u"%d");
  CString question;
  // Format matches arguments by position only; in the wrong order the port number would be read as
  // a string pointer.
  if (portPlace >= 0 && (namePlace < 0 || portPlace < namePlace)) question.Format(format, port, deviceName.GetString());
  else question.Format(format, deviceName.GetString(), port);
  return question;
}

}  // namespace drivepage
