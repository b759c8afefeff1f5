#pragma once

// Reads the system's font configuration (fontconfig's files) on a thread of the pool while the
// toolkit starts; the window's first text would otherwise read it on the main thread, before the
// engine is asked for the start page, and then Qt finds it loaded. Only where a core is spare:
// on two cores the engine's start keeps both busy, and the read would only take its time from
// the engine. After TStart, which settles the environment it reads. Without fontconfig (other
// systems) it does nothing.
void ReadFontConfigurationAhead();
