#include "TestHostWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdio.h>
#include <stdlib.h>

struct TestHostWindow
{
    Display* display;
    Window window;
};

static int errorCount = 0;

/* As a host does: an X error is recorded, not fatal (Xlib's own handler exits the process). */
static int countError (Display* display, XErrorEvent* event)
{
    char text[128];
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    fprintf (stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text, event->request_code, event->minor_code,
             event->resourceid);
    ++errorCount;
    return 0;
}

int test_window_x_errors (void)
{
    return errorCount;
}

TestHostWindow* test_window_open (int width, int height)
{
    /* Plug-ins draw on threads of their own too: Xlib must lock, as in any threaded host. */
    static int threadsInitialised = 0;
    if (! threadsInitialised)
        threadsInitialised = XInitThreads();

    /* One connection for the whole run: Xvfb starts refusing new ones after a few dozen. */
    static Display* display = NULL;
    if (display == NULL)
        display = XOpenDisplay (NULL);
    if (display == NULL)
        return NULL;

    XSetErrorHandler (countError);

    /* The atoms a window manager makes, as on a desktop. Xvfb alone has none of them: with
       VORNIK_TEST_BARE_X set the host leaves it so, to show a plug-in's toolkit copes (a request
       with an atom that was never made is an X error). */
    static const char* const windowManagerAtoms[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS",       "WM_DELETE_WINDOW", "WM_CHANGE_STATE",      "WM_STATE",
        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",    "_NET_WM_STATE_HIDDEN",
    };
    if (getenv ("VORNIK_TEST_BARE_X") == NULL)
        for (size_t i = 0; i < sizeof (windowManagerAtoms) / sizeof (windowManagerAtoms[0]); ++i)
            XInternAtom (display, windowManagerAtoms[i], False);

    TestHostWindow* w = (TestHostWindow*) calloc (1, sizeof (TestHostWindow));
    w->display = display;
    w->window =
        XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (display, w->window);
    XSync (display, False);
    return w;
}

void test_window_close (TestHostWindow* w)
{
    if (w == NULL)
        return;
    XDestroyWindow (w->display, w->window);
    XSync (w->display, False);
    free (w);
}

unsigned long test_window_id (const TestHostWindow* w)
{
    return w->window;
}

int test_window_children (const TestHostWindow* w, unsigned* firstWidth, unsigned* firstHeight)
{
    XSync (w->display, False);
    Window root = 0, parent = 0, *children = NULL;
    unsigned count = 0;
    *firstWidth = *firstHeight = 0;
    if (XQueryTree (w->display, w->window, &root, &parent, &children, &count) == 0)
        return -1;
    if (count > 0)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes (w->display, children[0], &attributes);
        *firstWidth = (unsigned) attributes.width;
        *firstHeight = (unsigned) attributes.height;
    }
    if (children != NULL)
        XFree (children);
    return (int) count;
}

void test_window_move_pointer (TestHostWindow* w, int x, int y)
{
    XTestFakeMotionEvent (w->display, -1, x, y, CurrentTime);
    XFlush (w->display);
}

void test_window_press (TestHostWindow* w, bool down)
{
    XTestFakeButtonEvent (w->display, 1, down ? True : False, CurrentTime);
    XFlush (w->display);
}
