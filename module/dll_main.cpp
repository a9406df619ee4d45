// The module's entry routine on Windows. It is the image's entry point itself (the module links
// no C runtime start-up code), so the loader's calls at process and thread attach and detach
// reach it directly. The library has no global state to set up or tear down: all of it is
// constant-initialised, and series still alive at unload are the caller's. So every call only
// reports success.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
