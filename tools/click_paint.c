// Click-to-paint timer for tools/bench-window.sh: clicks a window with the
// primary button (XTest) and times how long until a watched rectangle of it
// changes on the screen, which is when the page's answer to the click has been
// painted. Clicks alternate between two points (two buttons of the alphabet
// switch), so that every click changes the picture.
//
// Usage: click_paint WINDOW X1 Y1 X2 Y2 RX RY RW RH COUNT GAP_MS [STOP_FILE]
// Prints one line per click: the milliseconds until the change, or "none"
// when nothing changed within 3 s. Stops early once STOP_FILE exists.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void sleepMs(double ms) {
  struct timespec t = {(time_t)(ms / 1e3), (long)((ms - (double)(time_t)(ms / 1e3) * 1e3) * 1e6)};
  nanosleep(&t, NULL);
}

// The rectangle's pixels, as one block of bytes (freed by the caller).
static char* grab(Display* d, Window w, int x, int y, int width, int height, size_t* size) {
  XImage* img = XGetImage(d, w, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (img == NULL) return NULL;
  *size = (size_t)img->bytes_per_line * (size_t)img->height;
  char* copy = malloc(*size);
  if (copy != NULL) memcpy(copy, img->data, *size);
  XDestroyImage(img);
  return copy;
}

int main(int argc, char** argv) {
  if (argc != 12 && argc != 13) {
    fprintf(stderr, "usage: click_paint WINDOW X1 Y1 X2 Y2 RX RY RW RH COUNT GAP_MS [STOP_FILE]\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) {
    fprintf(stderr, "click_paint: cannot open the display\n");
    return 1;
  }
  const Window w = (Window)strtoul(argv[1], NULL, 0);
  const int px[2] = {atoi(argv[2]), atoi(argv[4])}, py[2] = {atoi(argv[3]), atoi(argv[5])};
  const int rx = atoi(argv[6]), ry = atoi(argv[7]), rw = atoi(argv[8]), rh = atoi(argv[9]);
  const int count = atoi(argv[10]);
  const double gap = atof(argv[11]);
  const char* stop = argc == 13 ? argv[12] : NULL;
  for (int i = 0; i < count && (stop == NULL || access(stop, F_OK) != 0); ++i) {
    size_t size = 0, nowSize = 0;
    char* before = grab(d, w, rx, ry, rw, rh, &size);
    if (before == NULL) return 1;
    int sx = 0, sy = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), px[i % 2], py[i % 2], &sx, &sy, &child);
    XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    const double clicked = nowMs();
    double changed = -1;
    while (nowMs() - clicked < 3000) {
      char* now = grab(d, w, rx, ry, rw, rh, &nowSize);
      const int differs = now != NULL && (nowSize != size || memcmp(now, before, size) != 0);
      free(now);
      if (differs) {
        changed = nowMs();
        break;
      }
      sleepMs(1);
    }
    free(before);
    if (changed < 0) {
      printf("none\n");
    } else {
      printf("%.1f\n", changed - clicked);
    }
    fflush(stdout);
    sleepMs(gap);
  }
  XCloseDisplay(d);
  return 0;
}
