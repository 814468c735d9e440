#ifndef VORNIK_TEST_HOST_WINDOW_H
#define VORNIK_TEST_HOST_WINDOW_H

/*  The test host's top-level X11 window, and a user's mouse through XTest. In C so Xlib's
    macros stay out of the C++ tests. */

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TestHostWindow TestHostWindow;

/** A window at the root's origin on the default display; null without a display. */
TestHostWindow* test_window_open (int width, int height);
void test_window_close (TestHostWindow*);

/** The X id to hand a plug-in as its parent. */
unsigned long test_window_id (const TestHostWindow*);

/** How many child windows it has now, and the first one's size. */
int test_window_children (const TestHostWindow*, unsigned* firstWidth, unsigned* firstHeight);

/** The pointer to (x, y) of the screen (the window's own coordinates), and the left button. */
void test_window_move_pointer (TestHostWindow*, int x, int y);
void test_window_press (TestHostWindow*, bool down);

/** X errors any connection of the process received since the first window opened. */
int test_window_x_errors (void);

#ifdef __cplusplus
}
#endif

#endif
