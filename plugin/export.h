// What a plug-in library exports: only the entry names that its format's hosts look up. Every
// other symbol is hidden (the libraries are built with hidden visibility and export lists).
#pragma once

#if defined(_WIN32)
#define ZELK_EXPORT
#else
#define ZELK_EXPORT __attribute__((visibility("default")))
#endif
