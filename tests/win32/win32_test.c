/* Loads qal_stat.dll as a Windows host does (LoadLibrary by module name, GetProcAddress) and
 * checks it from outside: the export table read from the loaded image, the imports, the calling
 * convention and stack alignment, the version resource through the version API and as raw data,
 * the entry routine, the exact cases at the host's control words, handles that hold addresses,
 * where time-stamp records come from, and loading, unloading and threads around calls. Runs under
 * Wine; exits 0 when everything passes. Usage: win32_test (from the folder that holds qal_stat.dll
 * and the stand-in ib_util.dll) */
#define WIN32_LEAN_AND_MEAN
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "bits.h"
#include "check.h"
#include "control_words.h"
#include "neutral_sweep.h"
#include "qal_api.h"

#ifndef QAL_EXPECTED_COMPANY
#define QAL_EXPECTED_COMPANY "qal_stat project"
#endif

static HMODULE module;
static QalApi api;

static void* Resolve(void* context, const char* name) {
  return (void*)GetProcAddress((HMODULE)context, name);
}

static int OpenModule(void) {
  module = LoadLibraryA("qal_stat");
  if (module == NULL) {
    printf("FAIL cannot load qal_stat: error %lu\n", (unsigned long)GetLastError());
    ++qalCheckFailures;
    return 0;
  }
  const int missing = QalApiLoad(&api, Resolve, module);
  CHECK(missing == 0, "%d entry points not found by name", missing);
  return missing == 0;
}

/* ---- the loaded image ---- */

static const void* AtRva(DWORD rva) {
  return (const BYTE*)module + rva;
}

static const IMAGE_NT_HEADERS32* Headers(void) {
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)module;
  return (const IMAGE_NT_HEADERS32*)AtRva((DWORD)dos->e_lfanew);
}

static IMAGE_DATA_DIRECTORY Directory(int which) {
  return Headers()->OptionalHeader.DataDirectory[which];
}

static int InExecutableSection(DWORD rva) {
  const IMAGE_NT_HEADERS32* nt = Headers();
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->Misc.VirtualSize)
      return (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
  }
  return 0;
}

/* Exactly the 29 names, ordinals 1-29 in byte order of the names, each name and its ordinal
 * resolving to the same address, no undecorated twins, nothing forwarded. */
static void ExportTableCases(void) {
  const IMAGE_NT_HEADERS32* nt = Headers();
  CHECK(nt->Signature == IMAGE_NT_SIGNATURE, "PE signature");
  CHECK(nt->FileHeader.Machine == IMAGE_FILE_MACHINE_I386, "machine 0x%04x",
        nt->FileHeader.Machine);
  CHECK((nt->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0, "image is a DLL");
  CHECK(nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC, "32-bit optional header");

  const IMAGE_DATA_DIRECTORY directory = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  CHECK(directory.VirtualAddress != 0, "export directory present");
  if (directory.VirtualAddress == 0) return;
  const IMAGE_EXPORT_DIRECTORY* exports = AtRva(directory.VirtualAddress);
  CHECK(_stricmp((const char*)AtRva(exports->Name), "qal_stat.dll") == 0, "module name %s",
        (const char*)AtRva(exports->Name));
  CHECK(exports->Base == 1, "ordinal base %lu", (unsigned long)exports->Base);
  CHECK(exports->NumberOfFunctions == kQalEntryCount, "%lu functions",
        (unsigned long)exports->NumberOfFunctions);
  CHECK(exports->NumberOfNames == kQalEntryCount, "%lu names",
        (unsigned long)exports->NumberOfNames);
  if (exports->NumberOfFunctions != kQalEntryCount || exports->NumberOfNames != kQalEntryCount)
    return;

  const DWORD* functions = AtRva(exports->AddressOfFunctions);
  const DWORD* names = AtRva(exports->AddressOfNames);
  const WORD* ordinals = AtRva(exports->AddressOfNameOrdinals);
  for (int i = 0; i < kQalEntryCount; ++i) {
    const char* name = AtRva(names[i]);
    const char* expected = kQalExportNames[i];
    CHECK(strcmp(name, expected) == 0, "name %d is %s, expected %s", i, name, expected);
    if (i > 0) {
      CHECK(strcmp((const char*)AtRva(names[i - 1]), name) < 0, "%s after %s in byte order", name,
            (const char*)AtRva(names[i - 1]));
    }
    CHECK(ordinals[i] == i, "%s has ordinal %u, expected %d", name, ordinals[i] + 1u, i + 1);

    const DWORD rva = functions[i];
    const int forwarded =
        rva >= directory.VirtualAddress && rva < directory.VirtualAddress + directory.Size;
    CHECK(!forwarded, "%s is forwarded", expected);
    CHECK(InExecutableSection(rva), "%s points into code", expected);

    void* byName = (void*)GetProcAddress(module, expected);
    void* byOrdinal = (void*)GetProcAddress(module, MAKEINTRESOURCEA(i + 1));
    CHECK(byName != NULL && byName == byOrdinal && byName == AtRva(rva),
          "%s: by name %p, by ordinal %d %p, table %p", expected, byName, i + 1, byOrdinal,
          AtRva(rva));
    CHECK(GetProcAddress(module, expected + 1) == NULL, "undecorated twin %s", expected + 1);
  }
  CHECK(GetProcAddress(module, MAKEINTRESOURCEA(kQalEntryCount + 1)) == NULL, "ordinal 30");
  const char* const absent[] = {"DllMain", "DllMain@12", "_DllMain@12", "DllEntryPoint",
                                "malloc",  "PowerSum",   "__StatAdd"};
  for (size_t i = 0; i < sizeof absent / sizeof absent[0]; ++i) {
    CHECK(GetProcAddress(module, absent[i]) == NULL, "%s is exported", absent[i]);
  }
}

/* Nothing but Windows' own DLLs is imported, nothing is delay-loaded, and the image has no TLS
 * callbacks: the loader calls nothing in the module but its entry routine. */
static void ImportCases(void) {
  static const char* const allowed[] = {"kernel32.dll", "msvcrt.dll", "ntdll.dll"};
  const IMAGE_DATA_DIRECTORY directory = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  printf("qal_stat.dll imports from:");
  if (directory.VirtualAddress != 0) {
    for (const IMAGE_IMPORT_DESCRIPTOR* entry = AtRva(directory.VirtualAddress); entry->Name != 0;
         ++entry) {
      const char* dll = AtRva(entry->Name);
      printf(" %s", dll);
      int known = 0;
      for (size_t i = 0; i < sizeof allowed / sizeof allowed[0]; ++i) {
        known |= _stricmp(dll, allowed[i]) == 0;
      }
      CHECK(known, "imports from %s", dll);
    }
  }
  printf("\n");
  CHECK(Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).VirtualAddress == 0, "delay imports");
  CHECK(Directory(IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress == 0, "TLS directory");
}

/* ---- the version resource ---- */

typedef struct StringEntry {
  const char* key;
  const char* value;
} StringEntry;

/* The string table's entries: the standard names, empty where no value is set. */
static const StringEntry kStrings[] = {{"Comments", ""},
                                       {"CompanyName", QAL_EXPECTED_COMPANY},
                                       {"FileDescription", ""},
                                       {"FileVersion", "1.0.0.2"},
                                       {"InternalName", ""},
                                       {"LegalCopyright", ""},
                                       {"LegalTrademarks", ""},
                                       {"OriginalFilename", ""},
                                       {"ProductName", "qal_stat UDF"},
                                       {"ProductVersion", "1.1.0.0"}};
enum { kStringCount = sizeof kStrings / sizeof kStrings[0] };

/* The expected value as UTF-16: the build gives it in UTF-8. */
static void Widen(const char* utf8, WCHAR* wide, int size) {
  if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, size) == 0) wide[0] = 0;
}

static void VersionApiCases(void) {
  WCHAR path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  CHECK(length > 0 && length < MAX_PATH, "module path");
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &unused);
  CHECK(size > 0, "version information size, error %lu", (unsigned long)GetLastError());
  if (size == 0) return;
  void* info = malloc(size);
  if (info == NULL || !GetFileVersionInfoW(path, 0, size, info)) {
    CHECK(0, "GetFileVersionInfo");
    free(info);
    return;
  }

  VS_FIXEDFILEINFO* fixed = NULL;
  UINT fixedSize = 0;
  if (VerQueryValueW(info, L"\\", (void**)&fixed, &fixedSize) &&
      fixedSize == sizeof(VS_FIXEDFILEINFO)) {
    CHECK(fixed->dwSignature == VS_FFI_SIGNATURE, "signature 0x%08lx", fixed->dwSignature);
    CHECK(fixed->dwFileVersionMS == 0x00010000 && fixed->dwFileVersionLS == 0x00000002,
          "file version %08lx.%08lx", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    CHECK(fixed->dwProductVersionMS == 0x00010000 && fixed->dwProductVersionLS == 0x00000002,
          "product version %08lx.%08lx", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    CHECK(fixed->dwFileFlags == 0, "file flags 0x%lx", fixed->dwFileFlags);
    CHECK(fixed->dwFileOS == VOS__WINDOWS32, "file OS 0x%lx", fixed->dwFileOS);
    CHECK(fixed->dwFileType == VFT_DLL, "file type %lu", fixed->dwFileType);
    CHECK(fixed->dwFileSubtype == VFT2_UNKNOWN, "file subtype %lu", fixed->dwFileSubtype);
    CHECK(fixed->dwFileDateMS == 0 && fixed->dwFileDateLS == 0, "file date");
  } else {
    CHECK(0, "fixed part of the version resource, %u bytes", fixedSize);
  }

  WORD* translation = NULL;
  UINT translationSize = 0;
  if (VerQueryValueW(info, L"\\VarFileInfo\\Translation", (void**)&translation, &translationSize)) {
    CHECK(translationSize == 2 * sizeof(WORD), "one translation entry, %u bytes", translationSize);
    CHECK(translation[0] == 1029 && translation[1] == 1250, "translation %u/%u", translation[0],
          translation[1]);
  } else {
    CHECK(0, "translation entry");
  }

  for (int i = 0; i < kStringCount; ++i) {
    char narrowKey[96];
    snprintf(narrowKey, sizeof narrowKey, "\\StringFileInfo\\040504E2\\%s", kStrings[i].key);
    WCHAR key[96], expected[256];
    Widen(narrowKey, key, 96);
    Widen(kStrings[i].value, expected, 256);
    const WCHAR* value = NULL;
    UINT valueLength = 0;
    if (VerQueryValueW(info, key, (void**)&value, &valueLength)) {
      /* The length counts characters; an empty entry may report 0 and point anywhere. */
      const WCHAR* text = valueLength == 0 ? L"" : value;
      CHECK(wcscmp(text, expected) == 0, "%s is \"%ls\", expected \"%s\"", kStrings[i].key, text,
            kStrings[i].value);
    } else {
      CHECK(0, "string entry %s missing", kStrings[i].key);
    }
  }
  /* Entries that belong only to private or special builds, which the file flags deny, and
   * tables for other languages. */
  const WCHAR* const absent[] = {
      L"\\StringFileInfo\\040504E2\\PrivateBuild", L"\\StringFileInfo\\040504E2\\SpecialBuild",
      L"\\StringFileInfo\\040904E4\\FileVersion", L"\\StringFileInfo\\040904B0\\FileVersion"};
  for (size_t i = 0; i < sizeof absent / sizeof absent[0]; ++i) {
    void* value = NULL;
    UINT valueLength = 0;
    CHECK(!VerQueryValueW(info, absent[i], &value, &valueLength), "%ls present", absent[i]);
  }
  free(info);
}

/* One node of the raw version data: a length, a value length, a type, a key in UTF-16, then the
 * value and the children, each part aligned to 4 bytes from the start of the data. */
typedef struct VersionNode {
  const BYTE* start;
  const BYTE* end;
  WORD valueLength;
  WORD type;
  const WCHAR* key;
  const BYTE* value;
  const BYTE* children;
} VersionNode;

static const BYTE* versionBase;

static const BYTE* Align4(const BYTE* at) {
  return versionBase + (((size_t)(at - versionBase) + 3) & ~(size_t)3);
}

static int ReadNode(const BYTE* at, const BYTE* limit, VersionNode* node) {
  at = Align4(at);
  if (at >= limit || limit - at < 6) return 0;
  WORD header[3];
  memcpy(header, at, sizeof header);
  if (header[0] < 6 || header[0] > limit - at) return 0;
  node->start = at;
  node->end = at + header[0];
  node->valueLength = header[1];
  node->type = header[2];
  node->key = (const WCHAR*)(at + 6);
  const WCHAR* k = node->key;
  while ((const BYTE*)(k + 1) <= node->end && *k != 0) ++k;
  if ((const BYTE*)(k + 1) > node->end) return 0;
  node->value = Align4((const BYTE*)(k + 1));
  const size_t valueBytes = node->type == 1 ? 2u * node->valueLength : node->valueLength;
  node->children = Align4(node->value + valueBytes);
  if (node->children > node->end) node->children = node->end;
  return 1;
}

static int KeyIs(const WCHAR* key, const char* ascii) {
  for (; *ascii != 0; ++key, ++ascii) {
    if (*key != (WCHAR)(unsigned char)*ascii) return 0;
  }
  return *key == 0;
}

static void KeyText(const WCHAR* key, char* text, size_t size) {
  size_t i = 0;
  for (; key[i] != 0 && i + 1 < size; ++i) text[i] = key[i] < 128 ? (char)key[i] : '?';
  text[i] = 0;
}

static BOOL CALLBACK CountResource(HMODULE unused, LPCSTR type, LPSTR name, LONG_PTR count) {
  (void)unused;
  (void)type;
  (void)name;
  ++*(int*)count;
  return TRUE;
}

/* One version resource; under it exactly StringFileInfo with the one table 040504E2, holding
 * exactly the entries of kStrings, and VarFileInfo with the one translation 1029/1250. */
static void VersionLayoutCases(void) {
  int resources = 0;
  EnumResourceNamesA(module, (LPCSTR)RT_VERSION, CountResource, (LONG_PTR)&resources);
  CHECK(resources == 1, "%d version resources", resources);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(VS_VERSION_INFO), (LPCSTR)RT_VERSION);
  CHECK(found != NULL, "version resource 1");
  if (found == NULL) return;
  versionBase = LockResource(LoadResource(module, found));
  const BYTE* limit = versionBase + SizeofResource(module, found);
  VersionNode root;
  if (versionBase == NULL || !ReadNode(versionBase, limit, &root)) {
    CHECK(0, "readable version data");
    return;
  }
  CHECK(KeyIs(root.key, "VS_VERSION_INFO"), "root key");
  CHECK(root.valueLength == sizeof(VS_FIXEDFILEINFO), "fixed part of %u bytes", root.valueLength);

  int stringFileInfos = 0, varFileInfos = 0, tables = 0, translations = 0;
  int seen[kStringCount] = {0};
  VersionNode child;
  for (const BYTE* at = root.children; ReadNode(at, root.end, &child); at = child.end) {
    char key[64];
    KeyText(child.key, key, sizeof key);
    VersionNode grandchild;
    if (KeyIs(child.key, "StringFileInfo")) {
      ++stringFileInfos;
      for (const BYTE* t = child.children; ReadNode(t, child.end, &grandchild);
           t = grandchild.end) {
        char table[64];
        KeyText(grandchild.key, table, sizeof table);
        ++tables;
        CHECK(strcmp(table, "040504E2") == 0, "string table %s", table);
        VersionNode entry;
        for (const BYTE* e = grandchild.children; ReadNode(e, grandchild.end, &entry);
             e = entry.end) {
          char name[64];
          KeyText(entry.key, name, sizeof name);
          int known = 0;
          for (int i = 0; i < kStringCount; ++i) {
            if (strcmp(name, kStrings[i].key) == 0) {
              known = 1;
              ++seen[i];
            }
          }
          CHECK(known, "unexpected string entry %s", name);
          CHECK(entry.type == 1, "%s is a text entry", name);
        }
      }
    } else if (KeyIs(child.key, "VarFileInfo")) {
      ++varFileInfos;
      for (const BYTE* v = child.children; ReadNode(v, child.end, &grandchild);
           v = grandchild.end) {
        ++translations;
        CHECK(KeyIs(grandchild.key, "Translation"), "VarFileInfo child");
        WORD pair[2] = {0, 0};
        if (grandchild.valueLength == sizeof pair) memcpy(pair, grandchild.value, sizeof pair);
        CHECK(grandchild.valueLength == sizeof pair && pair[0] == 1029 && pair[1] == 1250,
              "translation of %u bytes: %u/%u", grandchild.valueLength, pair[0], pair[1]);
      }
    } else {
      CHECK(0, "unexpected block %s", key);
    }
  }
  CHECK(stringFileInfos == 1 && varFileInfos == 1, "%d StringFileInfo, %d VarFileInfo",
        stringFileInfos, varFileInfos);
  CHECK(tables == 1, "%d string tables", tables);
  CHECK(translations == 1, "%d translation blocks", translations);
  for (int i = 0; i < kStringCount; ++i) {
    CHECK(seen[i] == 1, "entry %s appears %d times", kStrings[i].key, seen[i]);
  }
}

/* ---- the calling convention ---- */

/* One call made by hand: ESP aligned down to 16 bytes and lowered by `misalignment`, the three
 * arguments pushed right to left, the function called, and what came back recorded: the bytes of
 * arguments that the callee removed (cdecl: none; the caller removes them), EAX, the real result
 * taken off the x87 stack when `returnsReal`, and the x87 status word afterwards. */
typedef struct RawCall {
  void* function;
  const void* arguments[3];
  uint32_t misalignment;
  uint32_t returnsReal;
  uint32_t popped;
  uint32_t eax;
  double real;
  uint16_t status;
} RawCall;

static void CallRaw(RawCall* call) {
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "andl $-16, %%esp\n\t"
      "subl %c[misalignment](%%ebx), %%esp\n\t"
      "pushl %c[argument2](%%ebx)\n\t"
      "pushl %c[argument1](%%ebx)\n\t"
      "pushl %c[argument0](%%ebx)\n\t"
      "movl %%esp, %%edi\n\t"
      "call *%c[function](%%ebx)\n\t"
      "movl %%eax, %c[eax](%%ebx)\n\t"
      "movl %%esp, %%eax\n\t"
      "subl %%edi, %%eax\n\t"
      "movl %%eax, %c[popped](%%ebx)\n\t"
      "movl %%esi, %%esp\n\t"
      "cmpl $0, %c[returnsReal](%%ebx)\n\t"
      "je 1f\n\t"
      "fstpl %c[real](%%ebx)\n"
      "1:\n\t"
      "fnstsw %c[status](%%ebx)"
      :
      : "b"(call), [function] "i"(offsetof(RawCall, function)),
        [argument0] "i"(offsetof(RawCall, arguments[0])),
        [argument1] "i"(offsetof(RawCall, arguments[1])),
        [argument2] "i"(offsetof(RawCall, arguments[2])),
        [misalignment] "i"(offsetof(RawCall, misalignment)),
        [returnsReal] "i"(offsetof(RawCall, returnsReal)), [popped] "i"(offsetof(RawCall, popped)),
        [eax] "i"(offsetof(RawCall, eax)), [real] "i"(offsetof(RawCall, real)),
        [status] "i"(offsetof(RawCall, status))
      : "eax", "ecx", "edx", "esi", "edi", "memory", "cc");
}

static uint32_t X87Top(uint16_t status) {
  return (status >> 11) & 7;
}

static void* EntryPoint(const char* exportedName) {
  void* functions[kQalEntryCount];
  memcpy(functions, &api, sizeof functions);
  for (int i = 0; i < kQalEntryCount; ++i) {
    if (strcmp(kQalExportNames[i], exportedName) == 0) return functions[i];
  }
  return NULL;
}

/* Every entry point, called with pointers to zeros (handle 0, integer 0, real 0.0, time stamp
 * day 0 time 0) on a stack at each 4-byte alignment, leaves its arguments on the stack and
 * returns its result where its kind says: integers, handles and record addresses in EAX, reals
 * on the x87 stack (and nothing else left there). */
static void CallingConventionCases(void) {
  /* Result kinds in ordinal order: i integer, h new handle, t time-stamp record, r real. */
  static const char kinds[] = "iiririhirthhhrrtrtrirrrirrrrr";
  _Static_assert(sizeof kinds - 1 == kQalEntryCount, "one kind per entry point");
  static const uint32_t zeros[4] = {0, 0, 0, 0};
  uint16_t status;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  const uint32_t topBefore = X87Top(status);
  for (uint32_t misalignment = 0; misalignment < 16; misalignment += 4) {
    for (int i = 0; i < kQalEntryCount; ++i) {
      RawCall call = {.function = EntryPoint(kQalExportNames[i]),
                      .arguments = {zeros, zeros, zeros},
                      .misalignment = misalignment,
                      .returnsReal = kinds[i] == 'r'};
      CallRaw(&call);
      CHECK(call.popped == 0, "%s removed %lu bytes of arguments", kQalExportNames[i],
            (unsigned long)call.popped);
      CHECK(X87Top(call.status) == topBefore, "%s left the x87 stack at %lu", kQalExportNames[i],
            (unsigned long)X87Top(call.status));
      if (kinds[i] == 'h' && call.eax != 0) {
        const StatHandle made = (StatHandle)call.eax;
        api.StatFree(&made);
      }
      if (kinds[i] == 't') {
        const StatTimeStamp* record = (const StatTimeStamp*)(uintptr_t)call.eax;
        CHECK(record != NULL && record->date == 0 && record->time == 0, "%s record",
              kQalExportNames[i]);
        free((void*)record);
      }
    }
  }
}

/* The computing entry points on a stack that is only 4-byte aligned, as hosts built with
 * Microsoft's compiler keep it, give what they give on an aligned one. Each round uses fresh
 * series, so no cached statistic stands in for the computation. */
enum { kAlignedValues = 257, kAlignedResults = 16 };

static void AlignedRound(uint32_t misalignment, int raw, uint64_t results[kAlignedResults]) {
  StatHandle y = api.StatInitEx(&(const int32_t){kAlignedValues});
  StatHandle x = api.StatInit();
  for (int k = 0; k < kAlignedValues; ++k) {
    const double value = (k * 37 % 101) / 8.0, position = k / 16.0;
    api.StatAdd(&y, &value);
    api.StatAdd(&x, &position);
  }
  const int32_t order3 = 3, orderMinus2 = -2, degree = 2;
  const double at = 1.75;
  static const struct {
    const char* name;
    int arguments; /* 1: (y), 2: (y, order or x), 3: (x, y, degree) */
    int which;     /* second argument: 0 order 3, 1 order -2, 2 the real `at` */
    int real;
  } calls[] = {{"_StatMean", 1, 0, 1},         {"_StatVariance", 1, 0, 1},
               {"_StatStdDevSel", 1, 0, 1},    {"_StatSkew", 1, 0, 1},
               {"_StatSkewSel", 1, 0, 1},      {"_StatCentralMoment", 2, 0, 1},
               {"_StatCommonMoment", 2, 1, 1}, {"_StatPoly", 2, 2, 0},
               {"_StatMedian", 1, 0, 1},       {"_StatLS", 3, 0, 0},
               {"_StatMeanTimeStamp", 1, 0, 0}};
  int n = 0;
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
    const void* second = calls[i].which == 0   ? (const void*)&order3
                         : calls[i].which == 1 ? (const void*)&orderMinus2
                                               : (const void*)&at;
    RawCall call = {.function = EntryPoint(calls[i].name),
                    .arguments = {&y, second, &y},
                    .misalignment = misalignment,
                    .returnsReal = (uint32_t)calls[i].real};
    if (calls[i].arguments == 3) {
      call.arguments[0] = &x;
      call.arguments[1] = &y;
      call.arguments[2] = &degree;
    }
    if (raw) {
      CallRaw(&call);
    } else if (calls[i].real) {
      typedef double(QAL_CDECL * Real2)(const void*, const void*);
      call.real = ((Real2)call.function)(call.arguments[0], call.arguments[1]);
    } else {
      typedef uint32_t(QAL_CDECL * Word3)(const void*, const void*, const void*);
      call.eax = ((Word3)call.function)(call.arguments[0], call.arguments[1], call.arguments[2]);
    }
    if (calls[i].real) {
      results[n++] = Bits(call.real);
    } else if (strcmp(calls[i].name, "_StatLS") == 0) {
      StatHandle fit = (StatHandle)call.eax;
      for (int32_t c = 0; c < 3; ++c) results[n++] = Bits(api.StatGetItem(&fit, &c));
      api.StatFree(&fit);
    } else if (strcmp(calls[i].name, "_StatMeanTimeStamp") == 0) {
      StatTimeStamp* record = (StatTimeStamp*)(uintptr_t)call.eax;
      results[n++] = record == NULL ? ~0ull : (uint64_t)(uint32_t)record->date << 32 | record->time;
      free(record);
    } else {
      results[n++] = call.eax;
    }
  }
  while (n < kAlignedResults) results[n++] = 0;
  api.StatFree(&x);
  api.StatFree(&y);
}

static void StackAlignmentCases(void) {
  uint64_t expected[kAlignedResults], got[kAlignedResults];
  AlignedRound(0, 0, expected);
  for (uint32_t misalignment = 0; misalignment < 16; misalignment += 4) {
    AlignedRound(misalignment, 1, got);
    for (int i = 0; i < kAlignedResults; ++i) {
      CHECK(got[i] == expected[i], "stack at 16n-%lu: result %d is 0x%016llx, expected 0x%016llx",
            (unsigned long)misalignment, i, (unsigned long long)got[i],
            (unsigned long long)expected[i]);
    }
  }
}

/* ---- the entry routine ---- */

typedef BOOL(WINAPI* EntryRoutine)(HINSTANCE, DWORD, LPVOID);

/* Called directly for every reason it answers TRUE and changes nothing: not the series, not the
 * thread's last error, not the control words. It is not exported. */
static void EntryRoutineCases(void) {
  const DWORD rva = Headers()->OptionalHeader.AddressOfEntryPoint;
  CHECK(rva != 0 && InExecutableSection(rva), "entry routine at 0x%lx", (unsigned long)rva);
  if (rva == 0) return;
  const IMAGE_DATA_DIRECTORY directory = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (directory.VirtualAddress != 0) {
    const IMAGE_EXPORT_DIRECTORY* exports = AtRva(directory.VirtualAddress);
    const DWORD* functions = AtRva(exports->AddressOfFunctions);
    for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) {
      CHECK(functions[i] != rva, "entry routine exported as ordinal %lu", i + 1);
    }
  }

  StatHandle h = api.StatInit();
  const double values[] = {1, 2, 3, 10};
  for (int i = 0; i < 4; ++i) api.StatAdd(&h, &values[i]);
  const uint16_t x87 = ReadX87();
  const uint32_t sse = ReadSse();
  EntryRoutine entry = (EntryRoutine)(const void*)AtRva(rva);
  static const struct {
    DWORD reason;
    LPVOID reserved;
  } calls[] = {{DLL_PROCESS_ATTACH, NULL},      {DLL_THREAD_ATTACH, NULL},
               {DLL_THREAD_DETACH, NULL},       {DLL_PROCESS_DETACH, NULL},
               {DLL_PROCESS_ATTACH, (LPVOID)1}, {DLL_PROCESS_DETACH, (LPVOID)1},
               {DLL_PROCESS_ATTACH, NULL}};
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
    SetLastError(0x2A2A);
    const BOOL result = entry((HINSTANCE)module, calls[i].reason, calls[i].reserved);
    CHECK(result == TRUE, "reason %lu answered %d", calls[i].reason, (int)result);
    CHECK(GetLastError() == 0x2A2A, "reason %lu set last error %lu", calls[i].reason,
          GetLastError());
  }
  CHECK(ReadX87() == x87 && (ReadSse() & ~0x3Fu) == (sse & ~0x3Fu), "control words kept");
  const int32_t last = 3;
  CHECK(api.StatCount(&h) == 4 && api.StatGetItem(&h, &last) == 10.0 && api.StatMean(&h) == 4.0,
        "the series outlives the calls");
  api.StatFree(&h);
}

/* ---- exact cases ---- */

static void ReleaseToHeap(void* record) {
  free(record);
}

/* The exact cases at the start-up control words, then as a host built with Microsoft's compiler
 * runs them (53-bit x87 precision), and with flush-to-zero and denormals-are-zero on top. The
 * host's words come back unchanged. */
static void ExactCases(void (*release)(void*), const char* heap) {
  const int plain = RunExactCases(&api, release);
  CHECK(plain == 0, "%d exact cases failed (records from %s)", plain, heap);

  const uint16_t x87 = ReadX87();
  const uint32_t sse = ReadSse();
  static const struct {
    uint16_t x87;
    uint32_t sse;
    const char* what;
  } hosts[] = {{0x027F, 0x1F80, "53-bit x87"},
               {0x027F, 0x9FC0, "53-bit x87, FTZ and DAZ"},
               {0x007F, 0x1F80, "24-bit x87"},
               {0x0F7F, 0x7F80, "64-bit x87, rounding up"}};
  for (size_t i = 0; i < sizeof hosts / sizeof hosts[0]; ++i) {
    LoadX87(hosts[i].x87);
    LoadSse(hosts[i].sse);
    const int failed = RunExactCases(&api, release);
    const uint16_t x87After = ReadX87();
    const uint32_t sseAfter = ReadSse() & ~0x3Fu;
    LoadX87(x87);
    LoadSse(sse);
    CHECK(failed == 0, "%d exact cases failed under a %s host", failed, hosts[i].what);
    CHECK(x87After == hosts[i].x87, "x87 control word 0x%04x came back as 0x%04x", hosts[i].x87,
          x87After);
    CHECK(sseAfter == (hosts[i].sse & ~0x3Fu), "MXCSR 0x%08lx came back as 0x%08lx",
          (unsigned long)hosts[i].sse, (unsigned long)sseAfter);
  }
}

/* Steps where a double result must really be rounded to double before the next step uses it.
 * With doubles carried in x87 registers at 64-bit precision (i686 without SSE arithmetic) the
 * excess bits would survive and change these results. */
static void DoubleRoundingCases(void) {
  /* The running sum of the mean pass is a double: 1 + 2^-53 rounds to 1 (a tie, to even) at
   * every step, so the sum is 1 and the mean 0.25. Kept in extended, the sum would be
   * 1 + 3 * 2^-53 and the mean 0.25 + 2^-53. */
  const double values[] = {1, 0x1p-53, 0x1p-53, 0x1p-53};
  StatHandle h = api.StatInit();
  for (int i = 0; i < 4; ++i) api.StatAdd(&h, &values[i]);
  const double mean = api.StatMean(&h);
  CHECK(Bits(mean) == Bits(0.25), "mean %a, expected 0x1p-2", mean);
  const double sum = api.StatSum(&h);
  CHECK(Bits(sum) == Bits(1.0), "sum %a, expected 0x1p+0", sum);
  api.StatFree(&h);
}

/* Series whose statistics overflow, divide by zero, meet NaN and infinities or underflow. */
static const double kInf = 1.0 / 0.0;
static const double kHuge[] = {1e308, 1e308, -1e308, 1.5e308};
static const double kInfinities[] = {1.0 / 0.0, -1.0 / 0.0, 1};
static const double kNan[] = {0.0 / 0.0, 1, 2};
static const double kTiny[] = {0x1p-1074, 0x1p-1074, 0x1p-1060};
static const double kEqual[] = {5, 5, 5};
static const double kMixed[] = {0.1, 0.2, 0.3, 1e17, -3};
static const struct {
  const double* values;
  int count;
} kProbes[] = {{kHuge, 4},  {kInfinities, 3}, {kNan, 3},  {kTiny, 3},
               {kEqual, 3}, {kMixed, 5},      {kEqual, 1}};
enum { kProbeCount = sizeof kProbes / sizeof kProbes[0], kResultsPerProbe = 40 };

/* Every statistic of every probe series, as bit patterns; no floating-point operation of the
 * caller's own between the calls. */
static void ProbeAll(uint64_t results[kProbeCount][kResultsPerProbe]) {
  double reals[kResultsPerProbe];
  for (int p = 0; p < kProbeCount; ++p) {
    int n = 0;
    StatHandle h = api.StatInit();
    for (int i = 0; i < kProbes[p].count; ++i) api.StatAdd(&h, &kProbes[p].values[i]);
    reals[n++] = api.StatMean(&h);
    reals[n++] = api.StatSum(&h);
    reals[n++] = api.StatRange(&h);
    reals[n++] = api.StatVariance(&h);
    reals[n++] = api.StatStdDev(&h);
    reals[n++] = api.StatVarianceSel(&h);
    reals[n++] = api.StatStdDevSel(&h);
    reals[n++] = api.StatSkew(&h);
    reals[n++] = api.StatSkewSel(&h);
    for (int32_t order = -3; order <= 5; ++order) {
      reals[n++] = api.StatCentralMoment(&h, &order);
      reals[n++] = api.StatCommonMoment(&h, &order);
    }
    reals[n++] = api.StatMedian(&h);
    const double xs[] = {0.5, 1e300, -kInf};
    int32_t ints[3];
    for (int i = 0; i < 3; ++i) ints[i] = api.StatPoly(&h, &xs[i]);
    StatHandle x = api.StatInit();
    for (int i = 0; i < kProbes[p].count; ++i) {
      const double position = i;
      api.StatAdd(&x, &position);
    }
    const int32_t degree = 1;
    StatHandle fit = api.StatLS(&x, &h, &degree);
    const int32_t first = 0, second = 1;
    reals[n++] = api.StatGetItem(&fit, &first);
    reals[n++] = api.StatGetItem(&fit, &second);
    StatTimeStamp* mean = api.StatMeanTimeStamp(&h);
    StatTimeStamp* median = api.StatMedianTimeStamp(&h);
    api.StatFree(&fit);
    api.StatFree(&x);
    api.StatFree(&h);
    for (int i = 0; i < n; ++i) results[p][i] = Bits(reals[i]);
    for (int i = 0; i < 3; ++i) results[p][n++] = (uint32_t)ints[i];
    results[p][n++] = mean == NULL ? ~0ull : (uint64_t)(uint32_t)mean->date << 32 | mean->time;
    results[p][n++] =
        median == NULL ? ~0ull : (uint64_t)(uint32_t)median->date << 32 | median->time;
    free(mean);
    free(median);
    while (n < kResultsPerProbe) results[p][n++] = 0;
  }
}

/* A host that unmasks the invalid, zero-divide and overflow exceptions (as Delphi programs do)
 * gets no trap and the same bits as one that masks everything. */
static void UnmaskedHostCases(void) {
  static uint64_t masked[kProbeCount][kResultsPerProbe], unmasked[kProbeCount][kResultsPerProbe];
  ProbeAll(masked);
  const uint16_t x87 = ReadX87();
  const uint32_t sse = ReadSse();
  const uint16_t hostX87 = 0x1372; /* Delphi's 0x1332 as the FPU holds it: bit 6 reads as 1 */
  const uint32_t hostSse = 0x1900;
  LoadX87(hostX87);
  LoadSse(hostSse);
  ProbeAll(unmasked);
  const uint16_t x87After = ReadX87();
  const uint32_t sseAfter = ReadSse();
  LoadX87(x87);
  LoadSse(sse);
  CHECK(x87After == hostX87, "x87 control word came back as 0x%04x", x87After);
  CHECK((sseAfter & ~0x3Fu) == hostSse, "MXCSR came back as 0x%08lx", (unsigned long)sseAfter);
  for (int p = 0; p < kProbeCount; ++p) {
    for (int i = 0; i < kResultsPerProbe; ++i) {
      CHECK(masked[p][i] == unmasked[p][i], "probe %d result %d: 0x%016llx unmasked, 0x%016llx", p,
            i, (unsigned long long)unmasked[p][i], (unsigned long long)masked[p][i]);
    }
  }
}

/* ---- handles ---- */

/* A record laid out like a series, with its values, in a read-only page. */
typedef struct Decoy {
  int32_t count;
  int32_t capacity;
  int32_t sorted;
  int32_t meanValid;
  int32_t sumSqValid;
  double mean;
  double minimum;
  double maximum;
  double sumSq;
  double* items;
  double values[4];
} Decoy;

/* On 32-bit Windows an address fits in a handle; the module still answers a handle that names no
 * live series as it answers 0, whatever lies at that address. */
static void AddressHandleCases(void) {
  Decoy* decoy = VirtualAlloc(NULL, sizeof(Decoy), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  CHECK(decoy != NULL, "VirtualAlloc");
  if (decoy == NULL) return;
  decoy->count = 3;
  decoy->capacity = 4;
  decoy->meanValid = 1;
  decoy->mean = 42;
  decoy->maximum = 9;
  decoy->items = decoy->values;
  decoy->values[0] = 7;
  decoy->values[1] = 8;
  decoy->values[2] = 9;
  DWORD previous = 0;
  CHECK(VirtualProtect(decoy, sizeof(Decoy), PAGE_READONLY, &previous), "VirtualProtect");

  Decoy* heapDecoy = malloc(sizeof(Decoy));
  if (heapDecoy == NULL) return;
  memcpy(heapDecoy, decoy, sizeof(Decoy));
  heapDecoy->items = heapDecoy->values;
  Decoy copy;
  memcpy(&copy, heapDecoy, sizeof copy);

  StatHandle live = api.StatInit();
  const double values[] = {3, 1, 2};
  for (int i = 0; i < 3; ++i) api.StatAdd(&live, &values[i]);
  StatTimeStamp* record = api.StatMeanTimeStamp(&live);
  const uint32_t liveBits = (uint32_t)live;
  StatHandle freed = api.StatInit();
  api.StatFree(&freed);

  const StatHandle handles[] = {(StatHandle)(intptr_t)decoy,
                                (StatHandle)(intptr_t)&decoy->capacity,
                                (StatHandle)(intptr_t)heapDecoy,
                                (StatHandle)(intptr_t)record,
                                (StatHandle)(intptr_t)&api,
                                (StatHandle)(intptr_t)module,
                                freed,
                                (StatHandle)(liveBits + 1),
                                (StatHandle)(liveBits - 1),
                                (StatHandle)(liveBits + (1u << 20)),
                                (StatHandle)(liveBits - (1u << 20)),
                                (StatHandle)(liveBits | 0x80000000u),
                                (StatHandle)(liveBits & ~0xFFFFFu),
                                -1,
                                (StatHandle)0x80000000u,
                                (StatHandle)0x00100000};
  for (size_t i = 0; i < sizeof handles / sizeof handles[0]; ++i) {
    if (handles[i] == live) continue;
    uint32_t called = 0;
    const int odd = QalNeutralAnswers(&api, handles[i], live, ReleaseToHeap, &called);
    CHECK(called == QalHandleTakers(), "the sweep called 0x%08lx", (unsigned long)called);
    CHECK(odd == 0, "handle 0x%08lx: %d answers are not neutral", (unsigned long)handles[i], odd);
  }
  CHECK(memcmp(&copy, heapDecoy, sizeof copy) == 0, "the heap decoy is untouched");
  const int32_t last = 2;
  CHECK(api.StatCount(&live) == 3 && api.StatGetItem(&live, &last) == 2.0 &&
            api.StatMean(&live) == 2.0,
        "the live series is untouched");
  free(record);
  free(heapDecoy);
  api.StatFree(&live);
  VirtualFree(decoy, 0, MEM_RELEASE);
}

/* ---- time-stamp records and the host's ib_util ---- */

typedef int (*StubOwnsFn)(const void*);
typedef int (*StubReleaseFn)(void*);
typedef int (*StubCallsFn)(void);
typedef void (*StubFailNextFn)(int);
static StubReleaseFn stubRelease;
static int recordsFromElsewhere;

static void ReleaseToStub(void* record) {
  if (record != NULL && !stubRelease(record)) {
    ++recordsFromElsewhere;
    free(record);
  }
}

/* Before the host has loaded ib_util.dll, records come from the C runtime heap; within 100 ms
 * after it has, from its ib_util_malloc, and a failure there answers NULL. The stand-in stays loaded, as a server
 * keeps its ib_util. */
static void HostAllocatorCases(void) {
  CHECK(GetModuleHandleA("ib_util.dll") == NULL, "ib_util.dll is not loaded yet");
  StatHandle h = api.StatInit();
  const StatTimeStamp stamps[] = {{10, 0}, {11, 0}};
  for (int i = 0; i < 2; ++i) api.StatAddTimeStamp(&h, &stamps[i]);

  HMODULE stub = LoadLibraryA("ib_util.dll");
  CHECK(stub != NULL, "load the stand-in ib_util.dll: error %lu", (unsigned long)GetLastError());
  if (stub == NULL) {
    api.StatFree(&h);
    return;
  }
  StubOwnsFn owns = (StubOwnsFn)(void*)GetProcAddress(stub, "StubOwns");
  StubCallsFn calls = (StubCallsFn)(void*)GetProcAddress(stub, "StubCalls");
  StubFailNextFn failNext = (StubFailNextFn)(void*)GetProcAddress(stub, "StubFailNext");
  stubRelease = (StubReleaseFn)(void*)GetProcAddress(stub, "StubRelease");
  if (owns == NULL || calls == NULL || failNext == NULL || stubRelease == NULL) {
    CHECK(0, "stand-in ib_util.dll exports");
    api.StatFree(&h);
    return;
  }

  /* A miss is looked at again only every 100 ms: until then records still come from the heap. */
  for (int waited = 0; waited < 10000; waited += 10) {
    StatTimeStamp* probe = api.StatMeanTimeStamp(&h);
    const int found = probe != NULL && owns(probe);
    ReleaseToStub(probe);
    if (found) break;
    Sleep(10);
  }
  recordsFromElsewhere = 0;
  const int before = calls();
  StatTimeStamp* mean = api.StatMeanTimeStamp(&h);
  CHECK(calls() == before + 1 && owns(mean), "the record comes from ib_util_malloc");
  CHECK(mean != NULL && mean->date == 10 && mean->time == 432000000, "mean time stamp");
  ReleaseToStub(mean);

  failNext(1);
  StatTimeStamp* refused = api.StatMedianTimeStamp(&h);
  CHECK(refused == NULL, "a refused ib_util_malloc gives no record");
  ReleaseToStub(refused);
  StatTimeStamp* next = api.StatGetItemTimeStamp(&h, &(const int32_t){1});
  CHECK(next != NULL && owns(next) && next->date == 11 && next->time == 0, "the next record");
  ReleaseToStub(next);
  api.StatFree(&h);

  recordsFromElsewhere = 0;
  ExactCases(ReleaseToStub, "ib_util");
  CHECK(recordsFromElsewhere == 0, "%d records did not come from ib_util_malloc",
        recordsFromElsewhere);
}

/* ---- threads, loading and unloading ---- */

typedef struct WorkerState {
  int iterations;
  int wrong;
} WorkerState;

/* Each worker keeps its own series; results are exact whatever runs beside it. */
static DWORD WINAPI ComputeWorker(LPVOID argument) {
  WorkerState* state = argument;
  const double values[] = {1, 2, 3, 10};
  for (int i = 0; i < state->iterations; ++i) {
    StatHandle h = api.StatInit();
    for (int k = 0; k < 4; ++k) api.StatAdd(&h, &values[k]);
    const int32_t last = 3;
    state->wrong += api.StatCount(&h) != 4;
    state->wrong += Bits(api.StatMean(&h)) != Bits(4.0);
    state->wrong += Bits(api.StatSum(&h)) != Bits(16.0);
    state->wrong += Bits(api.StatVariance(&h)) != Bits(12.5);
    state->wrong += Bits(api.StatMedian(&h)) != Bits(2.5);
    state->wrong += Bits(api.StatGetItem(&h, &last)) != Bits(10.0);
    state->wrong += api.StatFree(&h) != 0;
  }
  return 0;
}

/* Loads and frees the module by name while it is in use: the same image each time. */
static DWORD WINAPI LoadUnloadWorker(LPVOID argument) {
  WorkerState* state = argument;
  for (int i = 0; i < state->iterations; ++i) {
    HMODULE again = LoadLibraryA("qal_stat");
    state->wrong += again != module;
    if (again == NULL) continue;
    StatHandle (*init)(void) = (StatHandle(*)(void))(void*)GetProcAddress(again, "_StatInit");
    int32_t (*release)(const StatHandle*) =
        (int32_t(*)(const StatHandle*))(void*)GetProcAddress(again, "_StatFree");
    if (init == NULL || release == NULL) {
      ++state->wrong;
    } else {
      StatHandle h = init();
      state->wrong += h == 0;
      release(&h);
    }
    FreeLibrary(again);
  }
  return 0;
}

static DWORD WINAPI ShortLivedWorker(LPVOID argument) {
  StatHandle* shared = argument;
  return (DWORD)api.StatCount(shared);
}

static void ThreadCases(void) {
  StatHandle kept = api.StatInit();
  const double values[] = {4, 5, 6};
  for (int i = 0; i < 3; ++i) api.StatAdd(&kept, &values[i]);

  enum { kWorkers = 6 };
  WorkerState states[kWorkers];
  HANDLE threads[kWorkers];
  for (int i = 0; i < kWorkers; ++i) {
    states[i].iterations = 400;
    states[i].wrong = 0;
    threads[i] =
        CreateThread(NULL, 0, i < 4 ? ComputeWorker : LoadUnloadWorker, &states[i], 0, NULL);
    CHECK(threads[i] != NULL, "CreateThread");
  }
  /* Threads that start and end while the others run: each attach and detach reaches DllMain. */
  for (int i = 0; i < 50; ++i) {
    HANDLE thread = CreateThread(NULL, 0, ShortLivedWorker, &kept, 0, NULL);
    if (thread == NULL) continue;
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CHECK(code == 3, "a short-lived thread saw %lu values", (unsigned long)code);
    CloseHandle(thread);
  }
  for (int i = 0; i < kWorkers; ++i) {
    if (threads[i] == NULL) continue;
    WaitForSingleObject(threads[i], INFINITE);
    CloseHandle(threads[i]);
    CHECK(states[i].wrong == 0, "worker %d: %d wrong answers", i, states[i].wrong);
  }
  const int32_t middle = 1;
  CHECK(api.StatCount(&kept) == 3 && api.StatGetItem(&kept, &middle) == 5.0 &&
            api.StatMean(&kept) == 5.0,
        "a series outlives threads and loads");
  api.StatFree(&kept);
}

/* The last FreeLibrary unloads the module (nothing pins it); loaded again it works as before. */
static void UnloadReloadCases(void) {
  for (int round = 0; round < 20; ++round) {
    FreeLibrary(module);
    CHECK(GetModuleHandleA("qal_stat") == NULL, "round %d: the module is unloaded", round);
    if (!OpenModule()) return;
    StatHandle h = api.StatInit();
    const double values[] = {0.4, 1.2, 0.2};
    for (int i = 0; i < 3; ++i) api.StatAdd(&h, &values[i]);
    CHECK(Bits(api.StatSum(&h)) == Bits(1.7999999999999998), "round %d: sum", round);
    api.StatFree(&h);
  }
}

static LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  printf("FAIL unhandled exception 0x%08lx at %p\n",
         (unsigned long)info->ExceptionRecord->ExceptionCode,
         info->ExceptionRecord->ExceptionAddress);
  fflush(stdout);
  ExitProcess(3);
  return EXCEPTION_CONTINUE_SEARCH;
}

int main(void) {
  SetUnhandledExceptionFilter(ReportCrash);
  setvbuf(stdout, NULL, _IONBF, 0);
  const char* (*wineVersion)(void) = (const char* (*)(void))(void*)GetProcAddress(
      GetModuleHandleA("ntdll.dll"), "wine_get_version");
  printf("win32_test: running under %s %s\n", wineVersion != NULL ? "Wine" : "Windows",
         wineVersion != NULL ? wineVersion() : "");
  CHECK(GetModuleHandleA("qal_stat") == NULL, "qal_stat is not loaded before LoadLibrary");
  if (!OpenModule()) return 1;

  ExportTableCases();
  ImportCases();
  CallingConventionCases();
  StackAlignmentCases();
  VersionApiCases();
  VersionLayoutCases();
  EntryRoutineCases();
  ExactCases(ReleaseToHeap, "the C runtime heap");
  DoubleRoundingCases();
  UnmaskedHostCases();
  AddressHandleCases();
  ThreadCases();
  HostAllocatorCases();
  UnloadReloadCases();

  printf("%s\n", qalCheckFailures == 0 ? "win32_test: all passed" : "win32_test: FAILED");
  return qalCheckFailures == 0 ? 0 : 1;
}
