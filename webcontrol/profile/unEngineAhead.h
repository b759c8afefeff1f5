#pragma once

// What the engine's start and its first https page wait for on the main thread or on the way
// to the page, started on a thread of the pool right before the engine profile is made: the
// main thread then waits for the engine's zygote, and the engine finds the work done. Both
// read the environment, so only where nothing writes it meanwhile (TStart).

// The default font family of each kind the engine's settings name (serif, sans-serif, fixed,
// cursive, fantasy), which the engine looks up through Qt's font database as it makes the
// profile, after that wait. Qt keeps what it found for the program's life.
void FindDefaultFontFamiliesAhead();

// The engine checks an https page's certificate with the system's NSS, which loads its
// software token, that token's cryptography and the built-in roots from their files the first
// time: inside the check the first page waits for. Loaded ahead, the check finds them mapped.
// From the folder of the NSS library the engine has loaded, where NSS looks for them; nothing
// in them is called, and they stay for the program's life, as the engine keeps them. Only on
// Linux, where the engine uses NSS; elsewhere it does nothing.
void LoadCertificateModulesAhead();
