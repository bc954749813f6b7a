// kelvra-song OUT.xm: writes the show's song.
#include <cstdio>
#include <fstream>

#include "tools/song/ShowSong.h"

// Writes the bytes from MakeSong to the single path given. It exits with 2 on a wrong argument
// count and with 1 when opening or writing that path fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvra-song OUT.xm\n");
    return 2;
  }
  std::vector<uint8_t> bytes = MakeSong();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "kelvra-song: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
