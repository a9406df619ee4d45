// The module's only export: the UDR engine calls firebird_udr_plugin once after loading the
// module, and the module registers each of its functions and procedures with the engine by name.
//
// The two unload flags tell each side that the other has gone: the engine sets ours (which we
// hand back) before it unloads the module, and if the module is unloaded first while ours is
// still clear, its static destructor sets the engine's, so neither side touches the other's
// objects afterwards.
#include <firebird/Interface.h>

#include "udr/routines.h"

namespace {

struct UnloadFlags {
  FB_BOOLEAN ours = FB_FALSE;
  FB_BOOLEAN* theirs = nullptr;

  ~UnloadFlags() {
    if (!ours && theirs != nullptr) *theirs = FB_TRUE;
  }
};

UnloadFlags unloadFlags;

}  // namespace

extern "C" FB_DLL_EXPORT FB_BOOLEAN* FB_UDR_PLUGIN_ENTRY_POINT(Firebird::IStatus* status,
                                                               FB_BOOLEAN* theirUnloadFlag,
                                                               Firebird::IUdrPlugin* plugin) {
  unloadFlags.theirs = theirUnloadFlag;
  try {
    Firebird::CheckStatusWrapper wrapper(status);
    for (const qal::udr::Routine& routine : qal::udr::Routines()) {
      plugin->registerFunction(&wrapper, routine.name, routine.factory);
      if (wrapper.getState() & Firebird::IStatus::STATE_ERRORS) return &unloadFlags.ours;
    }
    for (const qal::udr::ProcedureRoutine& procedure : qal::udr::Procedures()) {
      plugin->registerProcedure(&wrapper, procedure.name, procedure.factory);
      if (wrapper.getState() & Firebird::IStatus::STATE_ERRORS) break;
    }
  } catch (...) {
    Firebird::CheckStatusWrapper::catchException(status);  // reported as a failed load
  }
  return &unloadFlags.ours;
}
