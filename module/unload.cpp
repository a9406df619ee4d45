// Releases everything the module holds when it is unloaded. A Firebird server unloads the module
// when the last attachment of a database that declared it ends, and loads it afresh at the next
// one: without this, every reload would leave the old handle table and its series behind. No
// call can be running at dlclose (its code is about to be unmapped), and at process exit the
// server has ended its attachments first.
#include "base/heap.h"
#include "boundary/budgets.h"
#include "boundary/handle_table.h"

__attribute__((destructor)) static void ReleaseAtUnload() {
  qal::ReleaseAllSeries();
  qal::ForgetBudgets();
  qal::ReturnFreedPages();
}
