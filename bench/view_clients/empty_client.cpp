// The floor under every client's start: a C++ program linked as they are that opens nothing.
// inic_empty_client [ARGS...]
#include <cstdio>

int main(int argc, char**) {
  std::printf("%d arguments\n", argc - 1);
  return 0;
}
