// qal_stat.dll's entry routine. It is the image's entry point itself (the module links no C
// runtime start-up code), so the loader's calls at process and thread attach and detach reach it
// directly. All the library's state is constant-initialised, so attaching sets nothing up.
//
// When FreeLibrary unloads the module (reserved is null), every series still alive is released
// with the handle table's chunks, as on Linux at dlclose: a server that unloads the module and
// loads it again would otherwise lose that memory for good. No call can be running then (the
// module's code is about to be unmapped). At process exit (reserved is not null) the other
// threads have been stopped wherever they were, perhaps inside the handle table's lock, and the
// memory goes with the process anyway, so nothing is touched.
#include <windows.h>

#include "boundary/budgets.h"
#include "boundary/handle_table.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    qal::ReleaseAllSeries();
    qal::ForgetBudgets();
  }
  return TRUE;
}
