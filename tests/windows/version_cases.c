/* The version resource of qal_stat.dll, through the version API and as raw data: the fixed part,
 * the one string table (Czech, code page 1250) with exactly the standard entries, the one
 * translation. */
#include "version_cases.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "qal_version.h"

#ifndef QAL_EXPECTED_COMPANY
#define QAL_EXPECTED_COMPANY "qal_stat project"
#endif

/* Set by VersionResourceCases before either group of cases runs; both groups read it. */
static HMODULE module;

/* The key is the last part of the query path and also the node's key in the raw data. The value is
   UTF-8 and goes through Widen before it is compared. */
typedef struct StringEntry {
  const char* key;
  const char* value;
} StringEntry;

/* The string table's entries: the standard names, empty where no value is set. */
static const StringEntry kStrings[] = {{"Comments", ""},
                                       {"CompanyName", QAL_EXPECTED_COMPANY},
                                       {"FileDescription", ""},
                                       {"FileVersion", QAL_FILE_VERSION_TEXT},
                                       {"InternalName", ""},
                                       {"LegalCopyright", ""},
                                       {"LegalTrademarks", ""},
                                       {"OriginalFilename", ""},
                                       {"ProductName", QAL_PRODUCT_NAME},
                                       {"ProductVersion", QAL_PRODUCT_VERSION_TEXT}};
/* An enum constant rather than a const variable, because C needs a constant expression for the
   size of the seen array in VersionLayoutCases. */
enum { kStringCount = sizeof kStrings / sizeof kStrings[0] };

/* The expected value as UTF-16: the build gives it in UTF-8. */
static void Widen(const char* utf8, WCHAR* wide, int size) {
  /* The length -1 converts the terminating zero too, so the result needs no separate termination.
     If the conversion fails, for instance because the text does not fit in size characters, the
     result becomes an empty string instead of undefined content. */
  if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, size) == 0) wide[0] = 0;
}

/* Finds the module's own file by its path and queries the version block read from it, whereas
   VersionLayoutCases walks the resource in the loaded image. */
static void VersionApiCases(void) {
  WCHAR path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  /* A path that does not fit is cut and reported as MAX_PATH characters, so a length equal to the
     buffer size also counts as a failure. */
  CHECK(length > 0 && length < MAX_PATH, "module path");
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &unused);
  CHECK(size > 0, "version information size, error %lu", (unsigned long)GetLastError());
  if (size == 0) return;
  void* info = malloc(size);
  if (info == NULL || !GetFileVersionInfoW(path, 0, size, info)) {
    CHECK(0, "GetFileVersionInfo");
    /* Also reached when malloc failed; free accepts the null pointer. */
    free(info);
    return;
  }

  VS_FIXEDFILEINFO* fixed = NULL;
  UINT fixedSize = 0;
  /* The pointers VerQueryValueW hands back point into info, so everything read through them has to
     come before the free at the end. */
  if (VerQueryValueW(info, L"\\", (void**)&fixed, &fixedSize) &&
      fixedSize == sizeof(VS_FIXEDFILEINFO)) {
    CHECK(fixed->dwSignature == VS_FFI_SIGNATURE, "signature 0x%08lx", fixed->dwSignature);
    /* Each half holds two of the four numbers, 16 bits each. */
    const DWORD high = (DWORD)QAL_VERSION_MAJOR << 16 | QAL_VERSION_MINOR;
    const DWORD low = (DWORD)QAL_VERSION_PATCH << 16 | QAL_VERSION_TWEAK;
    CHECK(fixed->dwFileVersionMS == high && fixed->dwFileVersionLS == low,
          "file version %08lx.%08lx", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    CHECK(fixed->dwProductVersionMS == high && fixed->dwProductVersionLS == low,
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
    /* The same pair names the string table: 1029 is 0x0405 and 1250 is 0x04E2, which together give
       040504E2. */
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
  /* The pointers lead into the resource data itself; a node owns nothing and needs no release. */
  const BYTE* start;
  const BYTE* end;
  /* Counted in UTF-16 characters when type is 1 (text), otherwise in bytes. */
  WORD valueLength;
  WORD type;
  const WCHAR* key;
  const BYTE* value;
  const BYTE* children;
} VersionNode;

/* The origin for Align4, so it has to be set before the first ReadNode. */
static const BYTE* versionBase;

/* Rounds the offset from versionBase, not the address, up to a multiple of 4: offset 38 becomes 41
   and then 40, while 40 stays 40. */
static const BYTE* Align4(const BYTE* at) {
  return versionBase + (((size_t)(at - versionBase) + 3) & ~(size_t)3);
}

/* Fills node from the data at the next aligned position and returns 1, or returns 0 if no complete
   header and key fit before limit. The loops over siblings use that 0 as their end. */
static int ReadNode(const BYTE* at, const BYTE* limit, VersionNode* node) {
  at = Align4(at);
  /* Aligning can carry the position past limit, so this is tested before the subtraction. Six
     bytes are the three header words. */
  if (at >= limit || limit - at < 6) return 0;
  WORD header[3];
  memcpy(header, at, sizeof header);
  /* A length below 6 could not cover its own header, and a zero length would keep a sibling loop
     at the same place forever. */
  if (header[0] < 6 || header[0] > limit - at) return 0;
  node->start = at;
  node->end = at + header[0];
  node->valueLength = header[1];
  node->type = header[2];
  node->key = (const WCHAR*)(at + 6);
  /* The scan for the terminator tests that a whole character lies within the node before reading
     it. */
  const WCHAR* k = node->key;
  while ((const BYTE*)(k + 1) <= node->end && *k != 0) ++k;
  if ((const BYTE*)(k + 1) > node->end) return 0;
  node->value = Align4((const BYTE*)(k + 1));
  const size_t valueBytes = node->type == 1 ? 2u * node->valueLength : node->valueLength;
  node->children = Align4(node->value + valueBytes);
  /* A node's length may leave out the padding after its value. With an 18-byte key and a 2-byte
     value the node ends at offset 26, but alignment gives 28; the clamp turns that into an empty
     list of children. */
  if (node->children > node->end) node->children = node->end;
  return 1;
}

/* Both strings must end together, so a key that is merely a prefix of the other does not match. */
static int KeyIs(const WCHAR* key, const char* ascii) {
  for (; *ascii != 0; ++key, ++ascii) {
    if (*key != (WCHAR)(unsigned char)*ascii) return 0;
  }
  return *key == 0;
}

/* Makes a narrow copy for strcmp and messages, cut to size - 1 characters, with a question mark
   for each character outside ASCII. */
static void KeyText(const WCHAR* key, char* text, size_t size) {
  size_t i = 0;
  for (; key[i] != 0 && i + 1 < size; ++i) text[i] = key[i] < 128 ? (char)key[i] : '?';
  text[i] = 0;
}

static BOOL CALLBACK CountResource(HMODULE unused, LPCSTR type, LPSTR name, LONG_PTR count) {
  (void)unused;
  (void)type;
  (void)name;
  /* The last parameter carries the address of the caller's int; returning TRUE keeps the
     enumeration going. */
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
  /* The data belongs to the loaded module, so it is not freed here and stays valid while the
     module is loaded. */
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
  /* child.end may be unaligned; ReadNode aligns it before reading the next sibling. */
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
        /* Zeros, so that the message has defined numbers to print when the length is wrong and
           nothing is copied. */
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
  /* A missing entry counts 0 and a duplicate 2. Together with the check for unknown names, this
     makes the set of entries exact. */
  for (int i = 0; i < kStringCount; ++i) {
    CHECK(seen[i] == 1, "entry %s appears %d times", kStrings[i].key, seen[i]);
  }
}

/* The caller keeps the module loaded during the call; failures are reported through CHECK, not by
   a result. */
void VersionResourceCases(HMODULE loaded) {
  module = loaded;
  VersionApiCases();
  VersionLayoutCases();
}
