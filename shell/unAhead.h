#pragma once

// What the window's first moments would wait for on the main thread, started ahead of it on
// threads of the pool, before the engine is asked for the start page; Qt then finds it done.

// The system's font configuration (fontconfig's files), which the first text reads. Only
// where a core is spare: on two cores the engine's start keeps both busy, and the read would
// only take its time from the engine. After TStart, which settles the environment it reads.
// Without fontconfig (other systems) it does nothing.
void ReadFontConfigurationAhead();

// The session bus, through which the accessibility bridge asks for the readers' bus the first
// time a control asks whether a reader listens, as the window's controls do while they are
// built: that connection waits for the bus to answer, and where there is no bus, for the
// system's attempt to start one. After the application object, which the connection needs.
// Only where the bridge exists (Linux); elsewhere it does nothing.
void ConnectSessionBusAhead();
