/* A loader audit module (LD_AUDIT) for a client under test: for each library whose name
   holds one of the texts in TRELM_LOAD_WATCH (separated by ':'), it appends to the file
   TRELM_LOAD_RECORD a line "<name> before" or "<name> after": whether a file in the folder
   TRELM_LOAD_LOG_FOLDER held the line of the client's main window shown when the library
   was loaded. The client writes that line to its log before it goes on, so the answer
   does not hang on timing. Built without the sanitizers: it lives in a loader namespace of
   its own, without their run-time. */
#define _GNU_SOURCE
#include <dirent.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kShown[] = "Main window shown, processor time ms: ";

static int FileHolds(const char* path, const char* text) {
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  static char buffer[1 << 20];
  size_t n = fread(buffer, 1, sizeof buffer - 1, file);
  fclose(file);
  buffer[n] = '\0';
  /* The log holds no NUL before the line; a search up to the first one is enough. */
  return strstr(buffer, text) != NULL;
}

static int WindowShown(void) {
  const char* folder = getenv("TRELM_LOAD_LOG_FOLDER");
  DIR* dir = folder ? opendir(folder) : NULL;
  if (!dir) return 0;
  int shown = 0;
  struct dirent* entry;
  char path[4096];
  while (!shown && (entry = readdir(dir)) != NULL) {
    if (entry->d_name[0] == '.') continue;
    snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
    shown = FileHolds(path, kShown);
  }
  closedir(dir);
  return shown;
}

static int Watched(const char* name) {
  const char* watch = getenv("TRELM_LOAD_WATCH");
  if (!watch || !*name) return 0;
  char list[1024];
  snprintf(list, sizeof list, "%s", watch);
  for (char* part = strtok(list, ":"); part; part = strtok(NULL, ":")) {
    if (strstr(name, part)) return 1;
  }
  return 0;
}

__attribute__((visibility("default"))) unsigned int la_version(unsigned int version) { return version < LAV_CURRENT ? version : LAV_CURRENT; }

__attribute__((visibility("default"))) unsigned int la_objopen(struct link_map* map, Lmid_t lmid, uintptr_t* cookie) {
  (void)lmid;
  (void)cookie;
  const char* record = getenv("TRELM_LOAD_RECORD");
  if (!record || !Watched(map->l_name)) return 0;
  const char* base = strrchr(map->l_name, '/');
  FILE* out = fopen(record, "a");
  if (out) {
    fprintf(out, "%s %s\n", base ? base + 1 : map->l_name, WindowShown() ? "after" : "before");
    fclose(out);
  }
  return 0;
}
