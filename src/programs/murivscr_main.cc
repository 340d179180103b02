// murivscr: writes the end of the wall as ANSI and text bulletins.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  std::printf(
      "Murivane screen exporter\n"
      "Usage: murivscr [-A<ansi file>] [-T<text file>] [-H<header>] "
      "[-F<footer>] [-L<posts>]\n");
  return argc > 1 ? 1 : 0;
}
