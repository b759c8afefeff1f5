#pragma once

// Chooses how the windows' Qt Quick parts, the engine's view among them, draw; before the
// first window. Where OpenGL could only be a software rasteriser (no GPU driver: a virtual
// machine, a remote desktop), drawing in software skips making a GL context and compositing
// through it, which costs a third of the start-up and a hundred megabytes there. Where a GPU
// is present the GPU path stays. Qt's own QT_QUICK_BACKEND and QSG_RHI_BACKEND, set by the
// person, decide instead; so does QT_XCB_GL_INTEGRATION whether X11 loads OpenGL at all.
// Before any thread: it may set that variable.
void ChooseRenderingPath();

// Whether the system has a GPU driver that OpenGL could use.
bool HasGpuDriver();

// On the software path the engine and the X11 platform find no OpenGL to draw with, as
// chosen, and say so in warnings ("No suitable graphics backend found") that read like a
// fault to a person who started the program from a terminal; those lines are left out then,
// every other message goes to standard error as before.
void QuietSoftwarePathNotes();
