// Placeholder: writes the five table files empty.
#include <fstream>
#include <string>
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  for (const char* name : {"10RESARY.DAT", "5RESARY.DAT", "1RESARY.DAT", "CAPTRARY.DAT", "POTARRAY.DAT"}) {
    std::ofstream(std::string(argv[2]) + "/" + name, std::ios::binary);
  }
  return 0;
}
