// The modules' entry routine on Windows. In qal_stat.dll it is the image's entry point itself
// (that module links no C runtime start-up code), so the loader's calls at process and thread
// attach and detach reach it directly; in qal_stat_udr.dll the C runtime's start-up code calls
// it. All the library's own state is constant-initialised, so attaching sets nothing up.
//
// When FreeLibrary unloads the module (reserved is null), the series still alive are released,
// as on Linux at dlclose: a server that unloads and reloads the module would otherwise lose that
// memory for good. At process exit (reserved is not null) the other threads have been stopped
// wherever they were, perhaps inside the handle table's lock, and the memory goes with the
// process anyway, so nothing is touched.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // RELEASE-AT-UNLOAD: call the handle table's release-everything function here once
    // boundary/handle_table.h declares it.
  }
  return TRUE;
}
