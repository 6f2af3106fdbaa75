// A Windows program that holds a file open as many editors and viewers do:
// sharing reading and writing, but not deletion, so that the file can be
// neither removed nor renamed over while it is held. It opens the file its
// one argument names, writes "held" and a line end on standard output once
// it holds it, and keeps it until standard input ends. Exit code 2 when the
// file cannot be opened.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const HANDLE held = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 2;
    DWORD count = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &count, nullptr);
    char ignored[64];
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &count, nullptr) != 0 && count > 0) {
    }
    ::CloseHandle(held);
    return 0;
}
