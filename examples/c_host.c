/* An example host in C. It loads liblumbra.so at run time, checks that its
 * own declaration of the record matches the library's, draws its own
 * progress bar from the progress callback, scans a thumbnail of the film
 * holder and then starts a frame scan that it aborts from the callback.
 *
 *   c_host [--library PATH] [--console-progress] [--silent]
 *
 * The library is PATH, else $LUMBRA_LIBRARY, else liblumbra.so.0 on the
 * loader path. --console-progress leaves the library's own in-place progress
 * lines on; --silent gives the library a null output handle.
 *
 * The host writes its own lines to standard error: "host: ..." for each
 * result, "== title: text" for a new stage, a bar for the percentages and
 * "-- title ended (101)" at the end of an operation. The library's messages
 * go to its output handle, standard output unless --silent.
 * Exit code 0 when every step went as expected. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "lumbra.h"

/* The entry points this host uses, looked up by name. */
static struct {
  int (*BOJ)(void);
  int (*EOJ)(void);
  int (*ProcessWord)(const char* word);
  int (*Thumbnail)(const char* pattern);
  int (*Scan)(const char* pattern, int frame_index, int auto_exposure);
  void (*GetHandles)(int* input, int* console, int* output);
  void (*SetHandles)(int input, int console, int output);
  void* (*GlobalsLoc)(void);
  void* (*SetCallback)(LumbraProgressCallback callback);
  void (*SetAbort)(void);
} lum;

/* dlsym gives a data pointer; POSIX guarantees it converts to a function
 * pointer of the same size. */
static int LookUp(void* library, const char* name, void* slot) {
  void* address = dlsym(library, name);
  memcpy(slot, &address, sizeof address);
  return address != NULL;
}

enum { kBarWidth = 40 };
static int bar_open;      /* a bar is on the line, not yet ended */
static int frame_seen;    /* the frame scan reported a stage */
static int abort_sent;    /* the callback asked the frame scan to stop */

static void EndBar(void) {
  if (bar_open) fputc('\n', stderr);
  bar_open = 0;
}

/* Called on the library's working thread; the operation waits meanwhile. */
static void OnProgress(void* record) {
  const LumbraProgress* p = record;
  if (p->value == -1) {
    /* Stage texts may carry their own line end ("\r", "\r\n"). */
    char text[sizeof p->text + 1];
    snprintf(text, sizeof text, "%.*s", (int)sizeof p->text, p->text);
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = 0;
    EndBar();
    fprintf(stderr, "== %.*s%s%s\n", (int)sizeof p->title, p->title, n ? ": " : "", text);
  } else if (p->value >= 0 && p->value <= 100) {
    char bar[kBarWidth + 1];
    int done = p->value * kBarWidth / 100;
    memset(bar, '#', (size_t)done);
    memset(bar + done, ' ', (size_t)(kBarWidth - done));
    bar[kBarWidth] = 0;
    fprintf(stderr, "\r  [%s] %3d%%", bar, p->value);
    bar_open = 1;
  } else {
    EndBar();
    fprintf(stderr, "-- %.*s ended (%d)\n", (int)sizeof p->title, p->title, p->value);
  }

  if (strncmp(p->title, "Scan frame", 10) == 0) {
    frame_seen = 1;
    /* The first percentage of the frame scan: enough, stop it. */
    if (!abort_sent && p->value >= 0 && p->value <= 100) {
      lum.SetAbort();
      abort_sent = 1;
      EndBar();
      fprintf(stderr, "host: abort requested at %d%%\n", p->value);
    }
  }
}

int main(int argc, char** argv) {
  const char* path = getenv("LUMBRA_LIBRARY");
  int console_progress = 0, silent = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
      path = argv[++i];
    } else if (strcmp(argv[i], "--console-progress") == 0) {
      console_progress = 1;
    } else if (strcmp(argv[i], "--silent") == 0) {
      silent = 1;
    } else {
      fprintf(stderr, "usage: %s [--library PATH] [--console-progress] [--silent]\n", argv[0]);
      return 2;
    }
  }
  if (!path || !*path) path = "liblumbra.so.0";

  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "host: cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  fprintf(stderr, "host: library %s\n", path);
  int found = LookUp(library, "LUM_BOJ", &lum.BOJ) & LookUp(library, "LUM_EOJ", &lum.EOJ) &
              LookUp(library, "LUM_ProcessWord", &lum.ProcessWord) &
              LookUp(library, "LUM_Thumbnail", &lum.Thumbnail) &
              LookUp(library, "LUM_GetHandles", &lum.GetHandles) &
              LookUp(library, "LUM_SetHandles", &lum.SetHandles) &
              LookUp(library, "LUM_GlobalsLoc", &lum.GlobalsLoc) &
              LookUp(library, "LUM_SetCallback", &lum.SetCallback) &
              LookUp(library, "LUM_SetAbort", &lum.SetAbort);
  if (!found) {
    fprintf(stderr, "host: the library lacks an entry point\n");
    return 1;
  }
  if (!LookUp(library, "LUM_Scan", &lum.Scan)) fprintf(stderr, "host: LUM_Scan not exported\n");

  /* Keep standard input, keep (or drop) the output, and drop the console:
   * this host stops operations itself, and the library would otherwise poll
   * the terminal for Esc. The console descriptor is no longer used. */
  int input, console, output;
  lum.GetHandles(&input, &console, &output);
  lum.SetHandles(input, -1, silent ? -1 : output);
  if (console >= 0) close(console);

  int r = lum.BOJ();
  fprintf(stderr, "host: LUM_BOJ %d\n", r);
  if (r != 0) {
    lum.EOJ();
    return 1;
  }

  /* After BOJ, which clears the callback. */
  LumbraGlobals* g = lum.GlobalsLoc();
  LumbraGlobals* same = lum.SetCallback(OnProgress);
  fprintf(stderr, "host: LUM_GlobalsLoc %p\nhost: LUM_SetCallback %p\n", (void*)g, (void*)same);
  fprintf(stderr, "host: size %u\n", (unsigned)g->size);
  if (g != same || g->size != sizeof(LumbraGlobals)) {
    fprintf(stderr, "host: the record does not match this host's declaration\n");
    lum.EOJ();
    return 1;
  }
  /* The bar is ours; the library's console lines would only repeat it. */
  if (!console_progress) g->show_progress = 0;

  snprintf(g->thumb_name, sizeof g->thumb_name, "%s", "host-thumb00+.tif");
  int thumb = lum.Thumbnail(g->thumb_name);
  EndBar();
  fprintf(stderr, "host: LUM_Thumbnail %d\n", thumb);

  int scan = -1;
  if (lum.Scan) {
    scan = lum.Scan(g->scan_name, 0, 0);
    EndBar();
    fprintf(stderr, "host: LUM_Scan %d\n", scan);
  }

  /* Operations called directly never clear an abort; any word does. This
   * one is outside the vocabulary and does nothing else. */
  int word = lum.ProcessWord("continue");
  fprintf(stderr, "host: LUM_ProcessWord %d\n", word);

  lum.SetCallback(NULL);
  fprintf(stderr, "host: LUM_EOJ %d\n", lum.EOJ());

  int ok = thumb == 0 && word == 0 && (!lum.Scan || (scan == 1 && abort_sent));
  if (lum.Scan && !frame_seen) fprintf(stderr, "host: the frame scan reported no stage\n");
  return ok ? 0 : 1;
}
