// The floor of an application's start: a C++ program linked as inic_view_client is (the library's
// objects, the same runtime options) that opens nothing. inic_empty_client [ARGS...]
#include <cstdio>

int main(int argc, char**) {
  std::printf("%d arguments\n", argc - 1);
  return 0;
}
