#pragma once

namespace frontend::qt {

// For measuring how long the program takes to show its first window: when
// FINORA_FIRST_PAINT_FD names an open file descriptor, the first time a form window
// draws (any widget in it: a window is often covered whole by its controls), it writes
// "first paint <form>" and a line end to it once the drawing is done, and the application
// quits. Otherwise nothing happens. Each form window calls this as it is made.
void WatchFirstPaint();

}  // namespace frontend::qt
