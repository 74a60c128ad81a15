#pragma once
// Window effects of the desktop: opacity, animated showing, bringing a window to the front.
// A "window" is a top-level QWidget. Thread: the user-interface thread.

class QWidget;

namespace pgh::ui {

// Opacity 0 (invisible) to 255 (opaque); values outside are clamped.
void SetWindowOpacityLevel(QWidget* window, int alpha);

enum AnimateFlags : unsigned {
    kAnimateBlend = 0x1,  // fade in (or out with kAnimateHide)
    kAnimateHide = 0x2,   // the animation hides the window
};
// Shows (or hides) the window over duration_ms, fading when kAnimateBlend is given; the window
// ends fully shown or hidden even where opacity is not supported. Returns at once.
void AnimateWindow(QWidget* window, int duration_ms, unsigned flags);

// Shows the window and asks the window system to raise and activate it. Returns whether the
// window is the active window afterwards.
bool BringToForeground(QWidget* window);

}  // namespace pgh::ui
