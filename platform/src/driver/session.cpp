// A running modal interaction as the driver's handlers see it.
#include "kpl/test/driver.h"

namespace kpl::test {

// The window handle is read from the control once, here, to build the base view. The methods below
// go to control_ on each call, so info() and ended() give its answer at that moment.
Session::Session(detail::ModalControl& control) : WindowView(control.info().hwnd), control_(control) {}

const ModalInfo& Session::info() const { return control_.info(); }
bool Session::ended() const { return control_.ended(); }
void Session::answer(int id) { control_.answer(id); }
void Session::chooseFile(std::u16string windowsPath, int filterIndex) { control_.chooseFile(windowsPath, filterIndex); }
void Session::changeFileType(int filterIndex) { control_.changeFileType(filterIndex); }
void Session::cancel() { control_.cancel(); }
void Session::pick(UINT command) { control_.pick(command); }
void Session::pumpUntilIdle() { control_.pumpUntilIdle(); }

}  // namespace kpl::test
