/* The loaded image of a module as the loader mapped it: its headers, data directories and
 * sections, read in place (32-bit or 64-bit headers, as the test itself is built). */
#ifndef QAL_TESTS_WINDOWS_MODULE_IMAGE_H
#define QAL_TESTS_WINDOWS_MODULE_IMAGE_H

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

/* The address `rva` bytes into the image. */
static inline const void* AtRva(HMODULE module, DWORD rva) {
  return (const BYTE*)module + rva;
}

static inline const IMAGE_NT_HEADERS* Headers(HMODULE module) {
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)module;
  return (const IMAGE_NT_HEADERS*)AtRva(module, (DWORD)dos->e_lfanew);
}

static inline IMAGE_DATA_DIRECTORY Directory(HMODULE module, int which) {
  return Headers(module)->OptionalHeader.DataDirectory[which];
}

/* Nonzero if `rva` lies in a section that holds code. */
static inline int InExecutableSection(HMODULE module, DWORD rva) {
  const IMAGE_NT_HEADERS* nt = Headers(module);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->Misc.VirtualSize)
      return (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
  }
  return 0;
}

#endif
