#pragma once

namespace frontend::qt {

class FormWindow;

// For measuring how long the program takes to show its first window: when
// FINORA_FIRST_PAINT_FD names an open file descriptor, the first form window that paints
// writes "first paint <form>" and a line end to it, and the application quits. Otherwise
// nothing happens.
void NoteFirstPaint(const FormWindow& window);

}  // namespace frontend::qt
