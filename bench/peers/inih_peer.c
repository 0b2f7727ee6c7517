/* inih peer: parses a UTF-8 INI file, keeps every entry (each section name, key and value copied
 * into an array, as a program that compiles the file must) and writes them out to a file, the
 * job inic does. Plain C: the fastest program a user would plausibly write with inih. */
#include <ini.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct Entry {
  const char* section; /* shared by the entries of one section */
  char* name;
  char* value;
};

struct Document {
  struct Entry* entries;
  size_t count;
  size_t capacity;
  char* section;
  size_t sections;
};

static int Keep(void* user, const char* section, const char* name, const char* value) {
  struct Document* d = user;
  if (d->section == NULL || strcmp(d->section, section) != 0) {
    d->section = strdup(section);
    if (d->section == NULL) return 0;
    ++d->sections;
  }
  if (d->count == d->capacity) {
    size_t capacity = d->capacity ? d->capacity * 2 : 4096;
    struct Entry* grown = realloc(d->entries, capacity * sizeof *grown);
    if (grown == NULL) return 0;
    d->entries = grown;
    d->capacity = capacity;
  }
  struct Entry* e = &d->entries[d->count++];
  e->section = d->section;
  e->name = strdup(name);
  e->value = strdup(value);
  return e->name != NULL && e->value != NULL;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s FILE.ini OUT\n", argv[0]);
    return 2;
  }
  /* Values of up to 200 characters make lines longer than inih's default 200-byte buffer. */
  ini_use_stack = 0;
  ini_allow_realloc = 1;
  ini_initial_alloc = 1024;
  ini_max_line = 1 << 16;
  struct Document d = {0};
  int error = ini_parse(argv[1], Keep, &d);
  if (error != 0) {
    fprintf(stderr, "inih: error at line %d\n", error);
    return 1;
  }
  FILE* out = fopen(argv[2], "wb");
  if (out == NULL) {
    perror(argv[2]);
    return 1;
  }
  const char* section = NULL;
  for (size_t i = 0; i < d.count; ++i) {
    const struct Entry* e = &d.entries[i];
    if (e->section != section) {
      section = e->section;
      fprintf(out, "[%s]\n", section);
    }
    fputs(e->name, out);
    fputc('=', out);
    fputs(e->value, out);
    fputc('\n', out);
  }
  if (fclose(out) != 0) {
    perror(argv[2]);
    return 1;
  }
  printf("inih: %zu sections, %zu keys\n", d.sections, d.count);
  return 0;
}
