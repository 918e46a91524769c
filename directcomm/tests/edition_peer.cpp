// A second process of the edition manager's tests: on the file root it is given, it makes the process's
// edition manager with the name it is given and prints "attached <entry index> <creation error> <source bits>",
// then releases it when its standard input ends and prints "released <references left>".
#include <iostream>
#include <string>

#include "kpl/test/files.h"
#include "transport/EditionManager.h"

int main(int argc, char** argv) {
  if (argc != 3 || !kpl::test::setFileRoot(argv[1])) return 2;
  DWORD bits = 0;
  EditionEnvironment environment;
  environment.currentEdition = [] { return DWORD{0}; };
  environment.classicInstalled = [] { return false; };
  environment.enterpriseUsable = [] { return false; };
  environment.setSourceBit = [&](DWORD bit) { bits = bit == kEditionSourceViaMemoryMap ? bits | bit : (bits & 0x20) | bit; };
  environment.sourceFlags = [&] { return bits; };
  SetEditionEnvironment(environment);
  NetwickClassicEnterpriseManager* manager = GetEditionManager(argv[2], false);
  if (manager == nullptr) return 3;
  std::cout << "attached " << manager->entryIndex() << ' ' << manager->creationError() << ' ' << bits << std::endl;
  std::string line;
  while (std::getline(std::cin, line) && line != "exit") {
  }
  std::cout << "released " << ReleaseEditionManager() << std::endl;
  return 0;
}
