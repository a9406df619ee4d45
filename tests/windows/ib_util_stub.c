/* Stands in for the host's ib_util.dll in the Windows test. Its ib_util_malloc hands out blocks
 * that it records, so the test can tell whether a time-stamp result came from the host's
 * allocator, and it can be told to fail. */
#include <windows.h>

enum { kMaxBlocks = 4096 };

static void* blocks[kMaxBlocks];
static int blockCount;
static int calls;
static int failuresToCome;

void* ib_util_malloc(long size) {
  ++calls;
  if (failuresToCome > 0) {
    --failuresToCome;
    return NULL;
  }
  if (size < 0 || blockCount == kMaxBlocks) return NULL;
  void* block = HeapAlloc(GetProcessHeap(), 0, (SIZE_T)size);
  if (block != NULL) blocks[blockCount++] = block;
  return block;
}

/* Nonzero if `block` came from ib_util_malloc and has not been released. */
int StubOwns(const void* block) {
  for (int i = 0; i < blockCount; ++i) {
    if (blocks[i] == block) return 1;
  }
  return 0;
}

/* Releases a block of ib_util_malloc; answers 0 (and releases nothing) for any other address. */
int StubRelease(void* block) {
  for (int i = 0; i < blockCount; ++i) {
    if (blocks[i] == block) {
      blocks[i] = blocks[--blockCount];
      HeapFree(GetProcessHeap(), 0, block);
      return 1;
    }
  }
  return 0;
}

/* Calls of ib_util_malloc so far. */
int StubCalls(void) {
  return calls;
}

/* The next `count` calls of ib_util_malloc answer NULL. */
void StubFailNext(int count) {
  failuresToCome = count;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
