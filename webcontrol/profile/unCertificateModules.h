#pragma once

// The engine checks an https page's certificate with the system's NSS, which loads its
// software token, that token's cryptography and the built-in roots from their files the first
// time: inside the check the first page waits for. Loaded on a thread of the pool as the
// engine starts (the main thread then waits for the engine's zygote), the check finds them
// mapped. From the folder of the NSS library the engine has loaded, where NSS looks for them;
// nothing in them is called, and they stay for the program's life, as the engine keeps them.
// Only on Linux, where the engine uses NSS; elsewhere it does nothing.
void LoadCertificateModulesAhead();
